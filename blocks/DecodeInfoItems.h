#pragma once

#include <string>

#include "blocks/ByteBlock.h"

namespace dbtap {

// Renders the item list of a database information request: the name of
// every byte that is a known database item code, one after another.
void DecodeDatabaseInfoItems(TByteBlock list, std::string& out);
std::string DecodeDatabaseInfoItems(TByteBlock list);

// Renders the item list of a statement information request. Every byte is
// read as a statement-type number, whatever item it stands for.
void DecodeSqlInfoItems(TByteBlock list, std::string& out);
std::string DecodeSqlInfoItems(TByteBlock list);

}  // namespace dbtap
