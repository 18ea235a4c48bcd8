// What the faces use of the RTTL room beyond the table's row: a collection's lines, which split
// writes one source file each, and the RTTL line with what it tells of itself, which show
// --rtttl prints and explains.
#pragma once

#include "rttl/collection.h"
#include "rttl/rttl_writer.h"
