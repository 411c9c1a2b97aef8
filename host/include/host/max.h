// Everything a plug-in of this host includes.
#pragma once

#include "host/classdesc.h"
#include "host/hostmath.h"
#include "host/interface.h"
#include "host/interfaceui.h"
#include "host/iosave.h"
#include "host/mesh.h"
#include "host/node.h"
#include "host/object.h"
#include "host/paramblk.h"
#include "host/ref.h"
#include "host/tab.h"
#include "host/wintypes.h"
