// The two commented text exports of a skinned character.
//
// The structure file describes the skeleton and the binding at bind time: each bone with its
// parent among the bones, bind box size and frame and bind node transform, then each vertex
// with its bind position and its bone weights above the tolerance, normalised to sum 1. The
// animation file samples a frame range and writes per frame either the deformed mesh in world
// coordinates, or every bone's size and transforms (matrix or Euler angles, absolute or relative
// to the parent bone), or the mesh grouped by dominant bone in the unit coordinates of that
// bone's box.
//
// Both are single-byte text; every line ends in CR LF whatever the platform, and numbers are
// written with the printf conversions "%-18d" and "%-18g" (floats widened to double). The path
// comes from the export menu's save dialog (exchange/skinfile.h). While a file is being
// written the cursor shows the disk hourglass. Messages are boxes owned by the host's main
// window.
#pragma once

#include "host/hostmath.h"
#include "host/win.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace skinplugin {
class SkinModifier;
}

namespace exchange {

// Output modes, angle units, transform systems and representations of the animation export
// (list indices of the options dialog; the Euler order index is the host's order code).
constexpr int32_t OUTPUT_MESH_ABSOLUTE = 0;
constexpr int32_t OUTPUT_BONES = 1;
constexpr int32_t OUTPUT_MESH_BONE_SPACE = 2;
constexpr int32_t ANGLES_DEGREES = 0;
constexpr int32_t ANGLES_RADIANS = 1;
constexpr int32_t SYSTEM_ABSOLUTE = 0;
constexpr int32_t SYSTEM_RELATIVE = 1;
constexpr int32_t REPRESENTATION_MATRIX = 0;
constexpr int32_t REPRESENTATION_EULER = 1;
constexpr int32_t EULER_ORDER_COUNT = 9;

// The animation export's options: one set for the plug-in, from its load to its unload (not
// saved with the scene), changed by the options dialog and by fitting to the scene's range.
struct AnimationExportSettings {
    int32_t rangeStart = 0; // the scene's animation range in frames, set before each dialog
    int32_t rangeEnd = 0;
    int32_t fromFrame = 0;
    int32_t toFrame = -1;
    int32_t step = -1;
    int32_t outputMode = OUTPUT_BONES;
    int32_t angleUnits = ANGLES_RADIANS;
    int32_t transformSystem = SYSTEM_ABSOLUTE;
    int32_t representation = REPRESENTATION_MATRIX;
    int32_t eulerOrder = 0; // XYZ
};
extern AnimationExportSettings animationExportSettings;

// Writes the structure file. Nothing is written, after the message "No bones found", when the
// modifier has no bones or is not bound for them, silently when the weights cannot be
// computed, and after "Can't open file for output" when the file cannot be created. A failed
// write shows "Output Error". Always 0 (the caller ignores it).
int ExportStructureText(skinplugin::SkinModifier& mod, const char* path);

// Fits the remembered options to the scene's range, runs the options dialog (7033) and the
// confirmation of the interval, then writes the animation file. Nothing is written when the
// skin has no bound node, no bones or no binding ("No bones found"), the dialog is cancelled,
// the confirmation is not answered Yes, or the file cannot be created. A frame writer that
// fails ends the file after the frames already written. The mesh modes leave the scene's
// current time at the last frame written. Always 0.
int ExportAnimationText(skinplugin::SkinModifier& mod, const char* path);

// The options dialog's procedure (the settings above are its data).
INT_PTR AnimationExportDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// The frame writers of the three output modes: the body of one frame of the animation file.
// Comments appear only in the frame fromFrame of the settings, on the first line of their
// kind. 1 when written; 0 after the message "Can't get mesh from node" (mesh modes only: no
// deformable mesh, another vertex count than the binding, no fitting weights).
// Mesh (absolute): the scene's time goes to the frame; every vertex of the evaluated mesh in
// world coordinates.
int WriteFrameMeshAbsolute(skinplugin::SkinModifier& mod, int frame, FILE* stream);
// Bones: per bone its current box's half-size, its box frame and its node transform (scale
// removed), absolute or relative to its parent bone; the scene's time is left alone.
int WriteFrameBones(skinplugin::SkinModifier& mod, int frame, FILE* stream);
// Mesh (bones c.s.): the scene's time goes to the frame; the vertices grouped by the bone of
// the largest weight (bones in order, then the group -1 of vertices without weight), each in
// the unit coordinates of that bone's current box (the box spans -1 to 1), group -1 in world.
int WriteFrameMeshBoneSpace(skinplugin::SkinModifier& mod, int frame, FILE* stream);

// "   %-18g %-18g %-18g %s " and CR LF; a missing comment is the empty text.
void WritePointLine(FILE* stream, double x, double y, double z, const char* comment);
// A transform in the settings' representation: the three axis rows (the comment on the first)
// and the translation row; or the Euler angles of the settings' order (degrees or radians, the
// comment with them) and the translation row.
void WriteTransform(FILE* stream, const Matrix3& m, const char* comment);

// ---- Number formatting ------------------------------------------------------------------------
// The digits of printf's conversions without printf's multi-precision arithmetic: a real as
// "%g" (6 significant digits, the shorter of fixed and exponent notation, trailing zeros
// dropped), the exact binary value rounded half to even as printf rounds it; an integer as
// "%d". A width left-aligns in that many characters ("%-18g", "%-18d"), as printf
// pads; a longer value is not cut. Each writes at most FORMAT_MAX_CHARS + width characters
// from out and returns the end; nothing is zero-terminated.
constexpr int FORMAT_MAX_CHARS = 32;
// The stream buffer of an export file: a frame of a few thousand vertices in a few writes.
constexpr size_t TEXT_STREAM_BUFFER = size_t(1) << 16;

inline char* padTo(char* out, char* end, int width) {
    if (end - out >= width) return end;
    std::memset(end, ' ', size_t(width - (end - out)));
    return out + width;
}
char* formatReal(char* out, double v, int width = 0);
inline char* formatInteger(char* out, int v, int width = 0) {
    return padTo(out, std::to_chars(out, out + FORMAT_MAX_CHARS, v).ptr, width);
}

// One line of a text export, put together in a buffer of its own and handed to the stream in
// one write; a text longer than the buffer goes out in pieces, so nothing is cut. end() adds
// the line end ("\r\n") and writes the line.
class TextLine {
public:
    explicit TextLine(FILE* stream) : file(stream) {}
    TextLine(const TextLine&) = delete;
    TextLine& operator=(const TextLine&) = delete;

    TextLine& text(const char* s) { return text(std::string_view(s ? s : "")); }
    TextLine& text(std::string_view v) {
        const char* s = v.data();
        size_t n = v.size();
        while (n > 0) {
            if (used == sizeof buffer) flush();
            const size_t k = std::min(n, sizeof buffer - used);
            std::memcpy(buffer + used, s, k);
            used += k, s += k, n -= k;
        }
        return *this;
    }
    // A node's name: each control character as \xNN, so that a name never breaks the line.
    TextLine& name(const char* s) {
        for (; s && *s; ++s) {
            const unsigned char u = static_cast<unsigned char>(*s);
            if (u >= 0x20 && u != 0x7F) {
                text(std::string_view(s, 1));
                continue;
            }
            static const char hex[] = "0123456789ABCDEF";
            const char esc[] = {'\\', 'x', hex[u >> 4], hex[u & 15]};
            text(std::string_view(esc, 4));
        }
        return *this;
    }
    // A text left-aligned in width characters ("%-18s").
    TextLine& text(const char* s, int width) {
        const size_t n = s ? std::strlen(s) : 0;
        text(s);
        for (size_t k = n; k < size_t(width); ++k) text(" ");
        return *this;
    }
    TextLine& real(double v, int width = 0) {
        room(FORMAT_MAX_CHARS + size_t(width));
        used = size_t(formatReal(buffer + used, v, width) - buffer);
        return *this;
    }
    TextLine& integer(int v, int width = 0) {
        room(FORMAT_MAX_CHARS + size_t(width));
        used = size_t(formatInteger(buffer + used, v, width) - buffer);
        return *this;
    }
    // Writes what was put together, without a line end (the line goes on later).
    void flush() {
        if (used) std::fwrite(buffer, 1, used, file);
        used = 0;
    }
    void end() {
        text("\r\n");
        flush();
    }

private:
    void room(size_t n) {
        if (used + n > sizeof buffer) flush();
    }
    FILE* file;
    char buffer[256];
    size_t used = 0;
};

} // namespace exchange
