// The driver: reads IR, verifies it, runs the requested passes and writes it back.

#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/Tools/InitAllDialects.h"
#include "zuvo/Tools/OptMain.h"
#include "zuvo/Tools/PassRegistry.h"

int main(int argc, char **argv) {
  zuvo::DialectRegistry registry;
  zuvo::registerAllDialects(registry);
  zuvo::registerAllPasses();
  return zuvo::optMain(argc, argv, registry);
}
