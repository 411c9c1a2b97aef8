// Influence of one bone on one point, colours, the plain reference computation of the weights,
// the modifier's influence table and the blend list built from it.
#include "engine/influence.h"

#include "engine/skinstate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace engine {

// Raw, unnormalised influence exp(-3.1 * d / falloffDistance), where d is the signed distance from
// an ellipsoid with the box's half sizes as semi-axes, measured along the ray from the box centre.
// With a falloff of 10, a point at d = 5 gets exp(-1.55), about 0.21; points inside get more than
// 1.
double boneInfluence(const OrientedBox& box, const Vec3f& p, float falloffDistance,
                     float strength) {
    const double s = strength < 0.0f ? 0.0 : double(strength);
    const double margin = 0.13 * s * double(boxDiameter(box));
    Vec3f local;
    boxLocalPoint(box.frame, p, local);
    const double x = local.x, y = local.y, z = local.z;
    const double L = std::sqrt(x * x + y * y + z * z);
    double d;
    if (L < ZERO_SUM) {
        // The centre has no ray direction, so d is fixed and the margin is left out. The cap below
        // is reached here when the falloff distance is 3.1 or less.
        d = -12.0; // at the box centre
    } else {
        const double ux = x / box.halfSize.x, uy = y / box.halfSize.y, uz = z / box.halfSize.z;
        const double q = std::sqrt(ux * ux + uy * uy + uz * uz);
        // q is L divided by the wanted radius: half size 2 and a point at x = 6 give q = 3 and r =
        // 2. The first case bounds r when huge half sizes drive q towards zero.
        const double r = q <= L * 1e-12 ? L * 1e12 : L / q; // ellipsoid radius along the ray
        d = L - r - margin;
    }
    // A zero or negative falloff distance is raised to ZERO_SUM so that the division below stays
    // defined.
    const double fd = std::max(double(falloffDistance), ZERO_SUM);
    const double e = d * 3.1 / fd;
    // From d of about 3.87 falloff distances outwards the influence is exactly 0, so a point far
    // from all bones can end up with a zero sum.
    if (d > 0.0) return e >= 12.0 ? 0.0 : std::exp(-e);
    return e <= -12.0 ? std::exp(12.0) : std::exp(-e);
}

InfluenceColors influenceColors(const SkinState& state) {
    InfluenceColors c;
    c.selectedBonesColor = state.selectedBonesColor;
    c.excludedColor = state.excludedColor;
    for (int i = 0; i < GRADIENT_COLOR_COUNT; ++i)
        c.gradientColors[size_t(i)] = state.gradientColors[size_t(i)];
    return c;
}

// Entries 0 to 4 are the stops at weights 0, 0.25, 0.5, 0.75 and 1, and entry 5 is kept for full
// weight. For w = 0.3, k is 19, so s = 1 and r = 3: 13/16 of colour 1 plus 3/16 of colour 2.
uint32_t gradientColor(const InfluenceColors& colors, float w) {
    if (w < -0.5f) return colors.excludedColor;
    if (w >= 1.0f) return colors.gradientColors[5];
    // A negative weight above -0.5 cannot come from a table; it shows as 0 rather than as a
    // blend with a negative fraction.
    if (!(w > 0.0f)) return colors.gradientColors[0];
    int k = int(std::floor(w * 64.0f));
    if (k >= 64) return colors.gradientColors[5];
    const int s = k / 16, r = k - 16 * s;
    const uint32_t a = colors.gradientColors[size_t(s)], b = colors.gradientColors[size_t(s) + 1];
    uint32_t out = 0;
    // Blends the three low bytes separately; the factors add up to 16, so no channel can exceed
    // 255. The top byte of a blended colour is 0.
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= (((ca * uint32_t(16 - r) + cb * uint32_t(r)) >> 4) & 0xFF) << shift;
    }
    return out;
}

uint32_t gradientColor(const SkinState& state, float w) {
    return gradientColor(influenceColors(state), w);
}

// A valid index wins; other values except COLOR_BY_STRONGEST fall back to the selected bone if
// exactly one is selected. Callers take -1 as colouring by the strongest bone.
int colorBone(const std::unique_ptr<BoneRecord>* bones, int boneCount, int colorTarget) {
    if (colorTarget >= 0 && colorTarget < boneCount) return colorTarget;
    if (colorTarget == COLOR_BY_STRONGEST) return -1;
    int selected = -1, count = 0;
    for (int b = 0; b < boneCount; ++b)
        if (bones[b] && bones[b]->selected()) selected = b, ++count;
    return count == 1 ? selected : -1;
}

bool InfluenceJob::validate() const {
    return vertexCount >= 1 && boneCount >= 1 && positions && bones && weights && colorsOut;
}

// Forced weights keep their percentage and the computed ones share the rest in proportion. Forced
// 30 with raw influences 2 and 6 gives sc = 0.7 / 8 and the weights 0.3, 0.175 and 0.525.
bool InfluenceJob::runReference() const {
    if (!validate()) return false;
    const int nb = boneCount;
    const int target = colorBone(bones, nb, colorTarget);
    std::vector<double> w(static_cast<size_t>(nb));
    std::vector<char> forcedBone(static_cast<size_t>(nb));
    for (int v = 0; v < vertexCount; ++v) {
        int included = 0, only = -1;
        double F = 0.0, C = 0.0;
        for (int b = 0; b < nb; ++b) {
            const BoneRecord* rec = bones[b].get();
            const uint8_t s = rec ? vertexState(*rec, v) : 0;
            w[size_t(b)] = 0.0;
            forcedBone[size_t(b)] = 0;
            if (!(s & VERTEX_INCLUDED)) continue;
            ++included, only = b;
            if (int f = s & FORCED_WEIGHT_MASK) {
                w[size_t(b)] = f * 0.01;
                forcedBone[size_t(b)] = 1;
                F += w[size_t(b)];
            } else {
                w[size_t(b)] = boneInfluence(rec->bindBox(), positions[v], rec->falloffDistance,
                                             rec->strength);
                C += w[size_t(b)];
            }
        }
        double sf = 1.0, sc = 1.0;
        // A lone included bone takes the whole vertex, even if its forced percent is lower or its
        // influence is 0.
        if (included == 1) {
            w[size_t(only)] = 1.0;
        } else if (F >= 1.0) {
            // Forced weights that fill the vertex leave nothing for computed ones: 80 and 60
            // percent become 0.571 and 0.429.
            sf = 1.0 / F, sc = 0.0;
        } else if (C > ZERO_SUM) {
            sf = 1.0, sc = (1.0 - F) / C;
        } else {
            // Without computed influence only the proportions matter, because the division by T
            // below normalises them: a single forced 30 percent becomes 1.
            sf = F, sc = C;
        }
        double T = 0.0;
        for (int b = 0; b < nb; ++b) {
            w[size_t(b)] *= forcedBone[size_t(b)] ? sf : sc;
            T += w[size_t(b)];
        }
        float* row = weights + size_t(v) * size_t(nb);
        // When nothing influences the vertex the whole row is zero, so its weights do not add up
        // to 1.
        for (int b = 0; b < nb; ++b) row[b] = T > ZERO_SUM ? float(w[size_t(b)] / T) : 0.0f;

        if (target >= 0) {
            const BoneRecord* rec = bones[target].get();
            // An excluded or null target bone passes -1, which gradientColor turns into the
            // excluded colour.
            colorsOut[v] = gradientColor(colors, rec && isIncluded(*rec, v) ? row[target] : -1.0f);
        } else {
            float best = -1.0f;
            int index = 0;
            for (int b = 0; b < nb; ++b)
                if (row[b] > best) best = row[b], index = b;
            const BoneRecord* rec = bones[index].get();
            colorsOut[v] = !rec              ? colors.excludedColor
                           : rec->selected() ? colors.selectedBonesColor
                                             : rec->savedColor;
        }
    }
    return true;
}

// Returns 1 on success and 0 on failure; a bone or vertex count below 1 means all of them.
int computeInfluence(SkinState& state, int nBones, int nVerts, int colorTarget) {
    SkinData* data = state.skinData.get();
    if (!data || data->boneCount() < 1) return 0;
    if (nBones < 1) nBones = data->boneCount();
    if (nVerts < 1) nVerts = data->vertexCount();
    if (!data->isBound(nBones, nVerts)) return 0;

    // From here on a failure leaves the state without a table, while the returns above keep the
    // old one.
    state.influenceTable.reset();
    std::unique_ptr<InfluenceTable> table = InfluenceTable::create(nBones, nVerts);
    if (!table) return 0;
    InfluenceJob job;
    job.vertexCount = nVerts;
    job.boneCount = nBones;
    job.positions = data->bindPositions.data();
    job.bones = data->bones.data();
    job.colorTarget = colorTarget;
    job.colors = influenceColors(state);
    job.weights = table->weights();
    job.colorsOut = table->colors();
    // The blend list's counts come with the weights; without a list the deformation blends
    // over the dense table.
    BlendList& list = table->blendList;
    const float threshold = deformThreshold(state.tolerancePercent);
    const bool counting = prepareBlendList(list, nVerts, nBones);
    if (counting) {
        job.usedCounts = list.counts.data();
        job.countThreshold = threshold;
    }
    if (!job.run()) return 0;
    // The result can be ignored: a failed build clears the list, and the table is still stored
    // with its dense weights.
    if (counting) buildBlendListFromCounts(list, table->weights(), nVerts, nBones, threshold);
    state.influenceTable = std::move(table);
    return 1;
}

// Rebuilds the list only when the counts or the threshold no longer match. Null means that no list
// could be built; otherwise the pointer refers to the list inside the table.
const BlendList* currentBlendList(InfluenceTable& table, float threshold) {
    BlendList& list = table.blendList;
    if (!list.matches(table.boneCount(), table.vertexCount(), threshold))
        buildBlendList(list, table.weights(), table.vertexCount(), table.boneCount(), threshold);
    if (!list.built) return nullptr;
    // Each rebuild resets this mark, so the table's flags are written once per built list.
    if (!list.tableFlagsWritten) {
        writeDeformedFlags(list, table.deformed());
        list.tableFlagsWritten = true;
    }
    return &list;
}

} // namespace engine
