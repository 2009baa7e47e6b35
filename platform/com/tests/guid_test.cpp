#include "platform/com/guid.h"

#include <gtest/gtest.h>
