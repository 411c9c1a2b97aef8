// The plug-in's editing state. Per modifier, the panel: its rollup windows and the values its
// controls hold while it is open (SkinPanel, held by the modifier beside its SkinState). For
// the whole process, what the open command panel edits (skinEdit).
#pragma once

#include "host/wintypes.h"

#include <cstdint>

class Interface;
class INode;
class IParamMap;
namespace engine {
struct SkinState;
}

namespace skinplugin {

class VertexSelectMode;

struct SkinPanel {
    HWND invalidRollup = nullptr;
    HWND verticesRollup = nullptr;
    HWND parametersRollup = nullptr;
    HWND bonesRollup = nullptr;
    int32_t shrunkMode = 0;
    int32_t realTimeMode = 0;
    int32_t setWeightPercent = 50;
    int32_t showZonePercent = 50;
    float panelFalloffPercent = 0.0f;
    float panelStrength = 0.0f;
    int32_t panelShown = 0;
};

// Valid while a command panel is open: the state of the modifier being edited, the host's
// interface, the node it is applied to, the main rollup's parameter map, the four rollup
// windows and the vertex selection mode.
struct SkinEditState {
    engine::SkinState* editModifier = nullptr;
    Interface* editInterface = nullptr;
    INode* boundNode = nullptr;
    IParamMap* paramMap = nullptr;
    HWND invalidWindow = nullptr;
    HWND parametersWindow = nullptr;
    HWND verticesWindow = nullptr;
    HWND bonesWindow = nullptr;
    VertexSelectMode* vertexSelectMode = nullptr;

    void clear() { *this = SkinEditState(); }
};
extern SkinEditState skinEdit;

} // namespace skinplugin
