#pragma once
// The peer lives with the demo's stand-ins, which answer from the same code.
#include "demo-peers/FakeSuiteApi.h"
