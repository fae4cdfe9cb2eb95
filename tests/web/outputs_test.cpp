// The web edition's control layer names no outputs: PNG pictures, checkpoints and
// movies are not built into it, and a caller asking must hear so.
#include <gtest/gtest.h>

#include "control/control.h"

TEST(WebOutputs, NoneIsNamed) {
  uint32_t count = 99;
  control_outputs(&count);
  EXPECT_EQ(count, 0u);
}
