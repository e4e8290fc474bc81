"""Describes tables and registers as an independent reader sees them.

For each file given: a line "FILE <name>", then
  for a DBF table: "HEADER <version byte> <index flag byte>", one line "FIELD <name> <type>
  <length> <decimals>" per field in file order and one line "ROW <field>=<value>|..." per record
  (text as read in CP866, blanks on the right dropped by the reader);
  for an XML data packet: one line "FIELD <attrname> <fieldtype> <WIDTH> <SUBTYPE>" per field
  ("-" for an absent attribute) and "ROWS <count>".
"""
import os
import sys
import xml.etree.ElementTree as ET

from dbfread import DBF


def describe_dbf(path):
    with open(path, 'rb') as f:
        head = f.read(32)
    print('HEADER 0x%02x %d' % (head[0], head[28]))
    table = DBF(path, encoding='cp866', char_decode_errors='strict', load=True)
    for fld in table.fields:
        print('FIELD %s %s %d %d' % (fld.name, fld.type, fld.length, fld.decimal_count))
    for rec in table.records:
        print('ROW ' + '|'.join('%s=%s' % (k, '' if v is None else v) for k, v in rec.items()))


def describe_packet(path):
    root = ET.parse(path).getroot()
    assert root.tag == 'DATAPACKET', root.tag
    for fld in root.find('METADATA').find('FIELDS').findall('FIELD'):
        print('FIELD %s %s %s %s' % (fld.get('attrname'), fld.get('fieldtype'),
                                     fld.get('WIDTH', '-'), fld.get('SUBTYPE', '-')))
    print('ROWS %d' % len(list(root.find('ROWDATA'))))


for path in sys.argv[1:]:
    print('FILE ' + os.path.basename(path))
    if path.lower().endswith('.xml'):
        describe_packet(path)
    else:
        describe_dbf(path)
