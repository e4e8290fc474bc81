#pragma once
// The protection calls the packets and answers use: SignBlock for the per-document signatures,
// SignAndEncrypt for the packet body, and the reading of a transport file into its plain body.

#include "exchange/keys/document_protection.h"  // IWYU pragma: export
#include "exchange/packets/transport_file.h"    // IWYU pragma: export
