// The structure text file: the skeleton and the binding at bind time, and the line writers
// that both text exports share. Lines end in CR LF on every platform, so the formats carry
// "\r\n" themselves and the stream is opened without any newline translation.
#include "exchange/textexport.h"

#include "engine/influence.h"
#include "foundation/filehelpers.h"
#include "host/node.h"
#include "skinplugin/plugin.h"
#include "skinplugin/skinmod.h"
#include "skinplugin/text.h"
#include "skinres/resource.h"

#include <new>
#include <vector>

namespace exchange {

using namespace engine;
using namespace skinplugin;

AnimationExportSettings animationExportSettings;

void WritePointLine(FILE* stream, double x, double y, double z, const char* comment) {
    std::fprintf(stream, "   %-18g %-18g %-18g %s \r\n", x, y, z, comment ? comment : "");
}

void WriteTransform(FILE* stream, const Matrix3& m, const char* comment) {
    const AnimationExportSettings& o = animationExportSettings;
    if (o.representation == REPRESENTATION_EULER) {
        float angles[3] = {0.0f, 0.0f, 0.0f};
        MatrixToEuler(m, angles, o.eulerOrder);
        if (o.angleUnits == ANGLES_DEGREES)
            for (float& a : angles) a = float(double(a) * 57.29577951308232);
        WritePointLine(stream, angles[0], angles[1], angles[2], comment);
    } else {
        for (int r = 0; r < 3; ++r) {
            const Point3 row = m.GetRow(r);
            WritePointLine(stream, row.x, row.y, row.z, r == 0 ? comment : "");
        }
    }
    const Point3 t = m.GetTrans();
    WritePointLine(stream, t.x, t.y, t.z, "");
}

namespace {

// A weight counts in the structure file when it is above this.
float weightThreshold(int tolerancePercent) {
    return tolerancePercent > 0 && tolerancePercent < 100 ? float(tolerancePercent) * 0.01f : 0.0f;
}

void writeTriple(FILE* f, const Point3& p, const char* comment) {
    std::fprintf(f, " %-18g %-18g %-18g %s \r\n", double(p.x), double(p.y), double(p.z), comment);
}

void writeBone(FILE* f, const SkinData& data, int i) {
    static const BoneRecord defaults;
    const BoneRecord* record = data.bone(i);
    const BoneRecord& bone = record ? *record : defaults;
    // A bone without a node is written with an empty name and no parent.
    INode* node = bone.node;
    std::fprintf(f, "// Bone # %-18d -------------------------------\r\n", i);
    std::fprintf(f, " <%s> \r\n", node ? node->GetName() : "");
    const int parent = node ? data.indexOfNode(node->GetParentNode()) : -1;
    if (parent >= 0)
        std::fprintf(f, " %-18d %s \r\n", parent, skinText(IDS_CMT_PARENT_INDEX));
    else
        std::fprintf(f, " %s \r\n", skinText(IDS_CMT_NO_PARENT));
    writeTriple(f, bone.bindHalfSize, skinText(IDS_CMT_BONE_DIMENSIONS));
    for (int c = 0; c < 4; ++c)
        writeTriple(f, c < 3 ? getAxis(bone.bindFrame, c) : getOrigin(bone.bindFrame),
                    c == 0 ? skinText(IDS_CMT_BONE_TRANSFORM) : "");
    Matrix3 tm = toMatrix3(bone.boneBindTM);
    tm.NoScale();
    for (int r = 0; r < 4; ++r)
        writeTriple(f, tm.GetRow(r), r == 0 ? skinText(IDS_CMT_NODE_TRANSFORM) : "");
    std::fprintf(f, " \r\n");
    std::fprintf(f, " \r\n");
}

void writeVertex(FILE* f, const SkinData& data, const InfluenceTable& table, int v, float t,
                 std::vector<int>& bones) {
    const int n = data.boneCount();
    const float* w = table.row(v);
    bones.clear();
    float sum = 0.0f;
    for (int b = 0; b < n; ++b)
        if (w[b] > t) {
            bones.push_back(b);
            sum += w[b];
        }
    const float scale = double(sum) > ZERO_SUM ? 1.0f / sum : 0.0f;
    const Point3& p = data.bindPositions[size_t(v)];
    std::fprintf(f, " %-18g %-18g %-18g %s %d \r\n", double(p.x), double(p.y), double(p.z),
                 skinText(IDS_CMT_VERTEX_POSITION), v);
    std::fprintf(f, " %-18d %s \r\n", int(bones.size()), skinText(IDS_CMT_VERTEX_BONE_COUNT));
    std::fprintf(f, "%s \r\n", skinText(IDS_CMT_WEIGHT_HEADER));
    for (int b : bones) std::fprintf(f, "   %-18d %-18g \r\n", b, double(w[b] * scale));
    std::fprintf(f, " \r\n");
}

} // namespace

int ExportStructureText(SkinModifier& mod, const char* path) {
    SkinState& s = mod.state;
    const SkinData* data = s.skinData.get();
    const int n = data ? data->boneCount() : 0;
    if (n < 1 || !data->isBound(n, 0)) {
        skinMessage(MB_ICONEXCLAMATION, IDS_NO_BONES);
        return 0;
    }
    const int m = data->vertexCount();
    InfluenceTable* table = s.currentTable(n, m);
    if (!table) {
        if (!computeInfluence(s, n, m, COLOR_BY_SELECTION)) return 0;
        table = s.currentTable(n, m);
        if (!table) return 0;
    }
    // The bones counted for one vertex.
    std::vector<int> bones;
    try {
        bones.reserve(size_t(n));
    } catch (const std::bad_alloc&) {
        skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
        return 0;
    }
    if (!path) path = "";
    FILE* f = OpenTextForWriteF("%s", path);
    if (!f) {
        skinMessage(MB_ICONEXCLAMATION, IDS_CANT_OPEN_OUTPUT, path);
        return 0;
    }
    HCURSOR previous = SetCursor(skinCursor(IDCUR_DISK_WAIT));

    std::fprintf(f, " %-18d %s \r\n", n, skinText(IDS_CMT_BONE_COUNT));
    std::fprintf(f, " %-18d %s \r\n", m, skinText(IDS_CMT_VERTEX_COUNT));
    std::fprintf(f, " \r\n");
    std::fprintf(f, " %s \r\n", skinText(IDS_CMT_BONES_LIST));
    std::fprintf(f, " \r\n");
    for (int i = 0; i < n; ++i) writeBone(f, *data, i);
    std::fprintf(f, " %s \r\n", skinText(IDS_CMT_VERTEX_LIST));
    std::fprintf(f, " \r\n");
    const float t = weightThreshold(s.tolerancePercent);
    for (int v = 0; v < m; ++v) writeVertex(f, *data, *table, v, t, bones);

    const bool failed = std::ferror(f) != 0;
    const bool closed = std::fclose(f) == 0;
    if (failed || !closed) skinMessage(MB_ICONEXCLAMATION, IDS_WRITE_ERROR, path);
    SetCursor(previous);
    return 0;
}

} // namespace exchange
