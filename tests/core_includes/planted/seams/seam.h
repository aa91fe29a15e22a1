// A seam of the fixture.
#pragma once
#include <cstdint>
