// HScene: the scene tables the script machine holds by value — graphs, primitives, colours
// (placeholder until the graphics subsystem lands).
#pragma once

#include "gfx/graph.h"

struct HScene {};
