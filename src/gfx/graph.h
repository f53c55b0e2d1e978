// HGraph: a 32-bit pixel surface (placeholder until the graphics subsystem lands).
#pragma once

struct HGraph {};
