#pragma once

// The window-free canvas rules the view calls: connection rules, node sizes, stroke geometry,
// the shape morph and the undo history. While those files are not in this tree yet, a minimal
// stand-in of the same interface (canvas_logic_standin.h) takes their place.

#if __has_include("brainstorm/connection_rules.h")
#include "brainstorm/connection_rules.h"
#include "brainstorm/node_size.h"
#include "brainstorm/shape_morph.h"
#include "brainstorm/stroke_geometry.h"
#include "brainstorm/undo_history.h"
#else
#include "brainstorm/canvas_logic_standin.h"
#endif
