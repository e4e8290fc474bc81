#!/usr/bin/python3
"""An FTPS server on 127.0.0.1 for LV's own tests of the FTP exchange.

pyftpdlib's TLS handler with the bank server's extra commands: SITE COPY_POST (the uploaded file
goes on to processing: copied into POST/ and removed from PRIEM/), MFMT (pyftpdlib's own), MDTM
with a time to set it, and the checksum commands XCRC, XMD5, XSHA1, XSHA256 (answered
"250 <hex>"). Switches make it misbehave the way a real server can:

  --refuse-copy-post     SITE COPY_POST answers 550
  --corrupt-checksum     every checksum answer is wrong
  --refuse-dele          DELE answers 550
  --no-mfmt              MFMT is neither offered nor accepted (the client falls back to MDTM)
  --drop-after N         the control connection is closed after the N-th command after login
  --only-checksum CMD    offer only that checksum command
  --break-stor NAME      STOR of NAME leaves a partial file on the server and answers 552
                         (a quota running out during the upload), the control connection stays

With --bank-simulator the bank stands behind the server: every payment packet (.m01, .m13, .m90),
archive request (.m11), currency-control or free-form document (.m91, .m81), zipped packet (.z01,
.z90) and card-list file (.m70) that SITE COPY_POST takes is handed to that program
(lv_bank_simulator)
before the 200 answer, and its answer (confirmation or refusal of a packet, a letter for a
request) goes into PERED for the client to fetch in the same session. The
simulator's verdicts are appended to bank.log in the server's root. A simulator that cannot check
the packet at all (exit code other than 0 or 1) makes COPY_POST answer 451, the file left in
PRIEM.

  --bank-simulator PATH  the simulator program
  --bank-keys DIR        the bank's keys of the client (the test key medium's bank folder)
  --bank-key-number N    the client operator's key number
  --bank-program DIR     where the crypto libraries lie for the simulator
  --bank-arg ARG         one more argument for the simulator (repeatable), e.g. its --refuse

Every file that SITE COPY_POST takes is also copied into TAKEN/ as <sequence>_<name> (a name
taken twice is kept twice), for the tests that count what the bank received.

The server listens on the port given (0: any free one) and prints "PORT <n>" once it is up.
It ends on SIGTERM.
"""

import argparse
import calendar
import hashlib
import logging
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zlib

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

CHECKSUMS = ['XCRC', 'XMD5', 'XSHA1', 'XSHA256']


def file_digest(cmd, path):
    with open(path, 'rb') as f:
        data = f.read()
    if cmd == 'XCRC':
        return '%08X' % (zlib.crc32(data) & 0xFFFFFFFF)
    algo = {'XMD5': 'md5', 'XSHA1': 'sha1', 'XSHA256': 'sha256'}[cmd]
    return hashlib.new(algo, data).hexdigest().upper()


class EagerTlsDTPHandler(TLS_DTPHandler):
    # libcurl starts the TLS handshake on a passive data connection as soon as it is accepted,
    # before it sends STOR or RETR. pyftpdlib takes a data socket that turns readable before a
    # transfer command for a closed one and drops it; let the handshake run instead.
    def readable(self):
        if self._ssl_accepting or self._ssl_want_read:
            return True
        if not self.receive and not self._initialized:
            return False
        return super().readable()


PACKET_EXTENSIONS = ('.m01', '.m13', '.m11', '.m91', '.m81', '.m90', '.m70', '.z01', '.z90')


def hand_to_bank(opts, root, path):
    """Lets the bank simulator check the packet at `path`; its answer lands in PERED. Returns
    an error text, or None when the simulator gave its verdict."""
    with tempfile.TemporaryDirectory() as incoming:
        shutil.copy2(path, os.path.join(incoming, os.path.basename(path)))
        args = [opts.bank_simulator, opts.bank_keys, opts.bank_key_number, incoming,
                os.path.join(root, 'PERED')]
        if opts.bank_program:
            args += ['--program', opts.bank_program]
        args += opts.bank_arg or []
        run = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             timeout=120, check=False)
    with open(os.path.join(root, 'bank.log'), 'ab') as log:
        log.write(run.stdout)
    if run.returncode not in (0, 1):
        return 'the bank simulator ended with %d' % run.returncode
    return None


def keep_taken(root, path):
    """Every file the bank takes, also a name taken before: a copy in TAKEN/ named
    <sequence>_<name>, so that a test counts what reached the bank and how often."""
    taken = os.path.join(root, 'TAKEN')
    os.makedirs(taken, exist_ok=True)
    sequence = len(os.listdir(taken)) + 1
    shutil.copy2(path, os.path.join(taken, '%05d_%s' % (sequence, os.path.basename(path))))


def make_handler(opts):
    offered = [opts.only_checksum] if opts.only_checksum else CHECKSUMS

    class BankHandler(TLS_FTPHandler):
        proto_cmds = TLS_FTPHandler.proto_cmds.copy()
        for _c in offered:
            proto_cmds[_c] = dict(perm=None, auth=True, arg=True,
                                  help='Syntax: %s <SP> file-name' % _c)
        proto_cmds['SITE COPY_POST'] = dict(
            perm=None, auth=True, arg=True,
            help='Syntax: SITE COPY_POST <SP> file-name')
        # MDTM takes an optional time before the name, so it sees the raw argument.
        proto_cmds['MDTM'] = dict(perm=None, auth=True, arg=True,
                                  help='Syntax: MDTM [<SP> time] <SP> path')
        if opts.no_mfmt:
            del proto_cmds['MFMT']

        def __init__(self, *a, **kw):
            super().__init__(*a, **kw)
            self._commands_after_login = 0
            self._extra_feats = self._extra_feats + list(offered)

        def pre_process_command(self, line, cmd, arg):
            if self.authenticated and opts.drop_after:
                self._commands_after_login += 1
                if self._commands_after_login > opts.drop_after:
                    self.close()
                    return
            return super().pre_process_command(line, cmd, arg)

        def _local(self, name):
            path = self.fs.ftp2fs(name)
            if not self.fs.validpath(path) or not os.path.isfile(path):
                self.respond('550 No such file or directory.')
                return None
            return path

        def _checksum(self, cmd, arg):
            path = self._local(arg)
            if path is None:
                return
            digest = file_digest(cmd, path)
            if opts.corrupt_checksum:
                digest = ('0' if digest[0] != '0' else '1') + digest[1:]
            self.respond('250 ' + digest)

        def ftp_XCRC(self, arg):
            self._checksum('XCRC', arg)

        def ftp_XMD5(self, arg):
            self._checksum('XMD5', arg)

        def ftp_XSHA1(self, arg):
            self._checksum('XSHA1', arg)

        def ftp_XSHA256(self, arg):
            self._checksum('XSHA256', arg)

        def ftp_SITE_COPY_POST(self, arg):
            if opts.refuse_copy_post:
                self.respond('550 COPY_POST refused.')
                return
            path = self._local(arg)
            if path is None:
                return
            if opts.bank_simulator and path.lower().endswith(PACKET_EXTENSIONS):
                error = hand_to_bank(opts, self.fs.root, path)
                if error is not None:
                    self.respond('451 The bank could not take the file: %s.' % error)
                    return
            post = os.path.join(self.fs.root, 'POST')
            os.makedirs(post, exist_ok=True)
            keep_taken(self.fs.root, path)
            shutil.move(path, os.path.join(post, os.path.basename(path)))
            self.respond('200 File moved to processing.')

        def ftp_STOR(self, file, mode='w'):
            if opts.break_stor and os.path.basename(file) == opts.break_stor:
                with open(file, 'wb') as f:
                    f.write(b'partial')
                self.respond('552 Quota exceeded, transfer aborted.')
                return
            return super().ftp_STOR(file, mode)

        def ftp_DELE(self, path):
            if opts.refuse_dele:
                self.respond('550 Deletion refused.')
                return
            return super().ftp_DELE(path)

        def ftp_MDTM(self, arg):
            parts = arg.split(' ', 1)
            if len(parts) == 2 and len(parts[0]) == 14 and parts[0].isdigit():
                path = self._local(parts[1])
                if path is None:
                    return
                t = calendar.timegm(time.strptime(parts[0], '%Y%m%d%H%M%S'))
                os.utime(path, (t, t))
                self.respond('213 Modify=%s; %s' % (parts[0], parts[1]))
                return
            path = self._local(arg)
            if path is None:
                return
            t = time.gmtime(os.path.getmtime(path))
            self.respond('213 ' + time.strftime('%Y%m%d%H%M%S', t))

    return BankHandler


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--root', required=True)
    p.add_argument('--cert', required=True)
    p.add_argument('--key', required=True)
    p.add_argument('--user', required=True)
    p.add_argument('--password-file', required=True)
    p.add_argument('--port', type=int, default=0)
    p.add_argument('--refuse-copy-post', action='store_true')
    p.add_argument('--corrupt-checksum', action='store_true')
    p.add_argument('--refuse-dele', action='store_true')
    p.add_argument('--no-mfmt', action='store_true')
    p.add_argument('--drop-after', type=int, default=0)
    p.add_argument('--only-checksum', choices=CHECKSUMS)
    p.add_argument('--break-stor')
    p.add_argument('--bank-simulator')
    p.add_argument('--bank-keys')
    p.add_argument('--bank-key-number', default='1')
    p.add_argument('--bank-program')
    p.add_argument('--bank-arg', action='append')
    opts = p.parse_args()

    with open(opts.password_file) as f:
        password = f.read().strip()
    for d in ('PRIEM', 'PERED', 'BNK', 'POST'):
        os.makedirs(os.path.join(opts.root, d), exist_ok=True)
    authorizer = DummyAuthorizer()
    authorizer.add_user(opts.user, password, opts.root, perm='elradfmwMT')
    handler = make_handler(opts)
    handler.certfile = opts.cert
    handler.keyfile = opts.key
    handler.dtp_handler = EagerTlsDTPHandler
    handler.authorizer = authorizer
    handler.tls_control_required = True
    handler.tls_data_required = True
    handler.banner = 'LV test FTPS server ready.'
    logging.basicConfig(level=getattr(logging, os.environ.get("LV_FTPS_LOG", "ERROR")))
    server = FTPServer(('127.0.0.1', opts.port), handler)
    signal.signal(signal.SIGTERM, lambda *_: server.close_all() or sys.exit(0))
    print('PORT %d' % server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == '__main__':
    main()
