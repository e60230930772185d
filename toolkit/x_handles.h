// SPDX-License-Identifier: MIT
// Opaque X handle types, so records can carry an X connection, window or GC without pulling
// in Xlib. The aliases name exactly the types Xlib declares, so both headers can meet.
#pragma once

struct _XDisplay;
typedef struct _XDisplay Display;
struct _XGC;
typedef struct _XGC* GC;
typedef unsigned long XID;
typedef XID Window;
typedef XID Drawable;
typedef XID Pixmap;
typedef XID KeySym;
struct _XRegion;
typedef struct _XRegion* Region;
