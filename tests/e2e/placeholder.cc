// End-to-end tests need the terminal harness; until then this holds the target.
#include <gtest/gtest.h>
