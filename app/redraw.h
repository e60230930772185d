// The redraw pass: the whole window repainted from a clean background, then snapshotted.
#pragma once

void redraw_all();
