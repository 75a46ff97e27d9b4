#ifndef ZUVO_SUPPORT_WRAX_H
#define ZUVO_SUPPORT_WRAX_H

// Brings the support library's everyday names into `zuvo`, so that framework and dialect code can
// write them unqualified.

#include "wrax/ADT/APFloat.h"
#include "wrax/ADT/APInt.h"
#include "wrax/ADT/ArrayRef.h"
#include "wrax/ADT/Hashing.h"
#include "wrax/ADT/STLExtras.h"
#include "wrax/ADT/SmallVector.h"
#include "wrax/ADT/StringRef.h"
#include "wrax/ADT/function_ref.h"
#include "wrax/Support/Casting.h"
#include "wrax/Support/LogicalResult.h"
#include "wrax/Support/SMLoc.h"
#include "wrax/Support/raw_ostream.h"

namespace zuvo {
using wrax::ArrayRef;
using wrax::MutableArrayRef;
using wrax::SmallVector;
using wrax::SmallVectorImpl;
using wrax::StringRef;
using wrax::function_ref;
using wrax::iterator_range;

using wrax::FailureOr;
using wrax::LogicalResult;
using wrax::OptionalParseResult;
using wrax::ParseResult;
using wrax::failed;
using wrax::failure;
using wrax::succeeded;
using wrax::success;

using wrax::cast;
using wrax::cast_or_null;
using wrax::dyn_cast;
using wrax::dyn_cast_if_present;
using wrax::dyn_cast_or_null;
using wrax::isa;
using wrax::isa_and_nonnull;
using wrax::isa_and_present;

using wrax::hash_code;
using wrax::hash_combine;
using wrax::hash_combine_range;
using wrax::hash_value;

using wrax::raw_ostream;
using wrax::raw_string_ostream;
using wrax::raw_svector_ostream;

using wrax::APFloat;
using wrax::APInt;
using wrax::SMLoc;
using wrax::SMRange;
} // namespace zuvo

#endif // ZUVO_SUPPORT_WRAX_H
