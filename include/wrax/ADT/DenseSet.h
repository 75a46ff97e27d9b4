#ifndef WRAX_ADT_DENSESET_H
#define WRAX_ADT_DENSESET_H

// DenseSet lives beside DenseMap; this header lets code include it by its own name.
#include "wrax/ADT/DenseMap.h"

#endif // WRAX_ADT_DENSESET_H
