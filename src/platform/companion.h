#pragma once

// The companion's memory services, imported by name from Corvane.
#include "corvane.h"
