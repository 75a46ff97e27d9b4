#ifndef ZUVO_LIB_IR_HASSUPPORTNUMERICS_H
#define ZUVO_LIB_IR_HASSUPPORTNUMERICS_H

// The floating-point value class of the support library, when present.

#if __has_include("wrax/ADT/APFloat.h")
#include "wrax/ADT/APFloat.h"
#define ZUVO_HAVE_APFLOAT 1
#else
#define ZUVO_HAVE_APFLOAT 0
#endif

#endif // ZUVO_LIB_IR_HASSUPPORTNUMERICS_H
