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

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace exchange {

using namespace foundation;
using namespace engine;
using namespace skinplugin;

AnimationExportSettings animationExportSettings;

namespace {

using u128 = unsigned __int128;

constexpr uint64_t POW10[20] = {1ull,
                                10ull,
                                100ull,
                                1000ull,
                                10000ull,
                                100000ull,
                                1000000ull,
                                10000000ull,
                                100000000ull,
                                1000000000ull,
                                10000000000ull,
                                100000000000ull,
                                1000000000000ull,
                                10000000000000ull,
                                100000000000000ull,
                                1000000000000000ull,
                                10000000000000000ull,
                                100000000000000000ull,
                                1000000000000000000ull,
                                10000000000000000000ull};

u128 pow10(int k) {
    return k < 20 ? u128(POW10[k]) : u128(POW10[19]) * POW10[k - 19];
}

// The six digits q = round(|v| / 10^(x - 5)), rounded half to even, of |v| = m 2^e whose
// decimal exponent is x or x + 1 (x is moved to the one it is). They are exact: |v| 10^(5 - x)
// is a quotient of integers below 2^128. False where the integers would not hold it.
bool sixDigits(uint64_t m, int e, int& x, uint64_t& q) {
    if ((m & ((uint64_t(1) << 29) - 1)) == 0 && x >= -6 && x <= 5) {
        // A float widened, of the usual size (1e-6 to 1e6): |v| = f 2^-shift with a 24-bit f,
        // and f 10^(5 - x) stays below 2^61, so 64 bits do.
        const uint64_t f = m >> 29;
        const int shift = -(e + 29); // from 4 to 43 here
        const uint64_t num = f * POW10[5 - x];
        q = num >> shift;
        uint64_t rest = num & ((uint64_t(1) << shift) - 1), den = uint64_t(1) << shift;
        if (q >= 1000000) {
            rest += (q % 10) << shift;
            den *= 10;
            q /= 10;
            ++x;
        }
        const uint64_t twice = rest << 1;
        if (twice > den || (twice == den && (q & 1))) ++q;
    } else {
        const int s = 5 - x;   // whole = floor(|v| 10^s), from 10^5 to below 10^7
        u128 whole, rest, den; // |v| 10^s = whole + rest / den
        if (s >= 0) {
            // A power of two below: shifts.
            if (e >= 0 || -e > 120) return false; // e >= 0 cannot happen below 10^6
            const int shift = -e;
            const u128 num = u128(m) * pow10(s);
            whole = num >> shift;
            rest = num - (whole << shift);
            den = u128(1) << shift;
        } else {
            u128 num;
            if (e >= 0) {
                if (e > 70) return false;
                num = u128(m) << e;
                den = pow10(-s);
            } else {
                if (-e > 60) return false;
                num = m;
                den = pow10(-s) << -e;
            }
            whole = num / den;
            rest = num - whole * den;
        }
        q = uint64_t(whole); // below 10^7
        if (q >= 1000000) {
            // Seven digits: one place further, from the same quotient.
            rest += u128(q % 10) * den;
            den *= 10;
            q /= 10;
            ++x;
        }
        const u128 twice = rest << 1;
        if (twice > den || (twice == den && (q & 1))) ++q;
    }
    if (q == 1000000) {
        q = 100000;
        ++x;
    }
    return true;
}

// Six digits q with decimal exponent x as "%g" writes them: trailing zeros dropped, exponent
// form below 1e-4 and from 1e6.
char* writeG(char* out, bool negative, uint64_t q, int x) {
    static constexpr char PAIRS[] = "00010203040506070809101112131415161718192021222324252627282930"
                                    "31323334353637383940414243444546474849505152535455565758596061"
                                    "62636465666768697071727374757677787980818283848586878889909192"
                                    "93949596979899";
    char digits[6];
    const uint64_t hi = q / 10000, mid = (q / 100) % 100, lo = q % 100;
    std::memcpy(digits, PAIRS + 2 * hi, 2);
    std::memcpy(digits + 2, PAIRS + 2 * mid, 2);
    std::memcpy(digits + 4, PAIRS + 2 * lo, 2);
    int n = 6; // significant digits left after the trailing zeros go
    while (n > 1 && digits[n - 1] == '0') --n;
    char* p = out;
    if (negative) *p++ = '-';
    if (x < -4 || x >= 6) {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = '.';
            for (int i = 1; i < n; ++i) *p++ = digits[i];
        }
        *p++ = 'e';
        *p++ = x < 0 ? '-' : '+';
        const int a = x < 0 ? -x : x;
        *p++ = char('0' + a / 10);
        *p++ = char('0' + a % 10);
    } else if (x >= 0) {
        for (int i = 0; i <= x; ++i) *p++ = digits[i];
        if (n > x + 1) {
            *p++ = '.';
            for (int i = x + 1; i < n; ++i) *p++ = digits[i];
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -x - 1; ++i) *p++ = '0';
        for (int i = 0; i < n; ++i) *p++ = digits[i];
    }
    return p;
}

// "%g" of a normal double whose decimal exponent lies in -17..26, from its exact six digits.
// None for other values (zero, denormals, infinities, NaNs, far exponents), which
// std::to_chars writes.
char* fastG(char* out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = int((bits >> 52) & 0x7FF);
    if (biased == 0 || biased == 0x7FF) return nullptr;
    const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int e = biased - 1075; // |v| = m 2^e
    // floor((e + 52) log10 2) (exact for |e + 52| < 2^10): floor(log10 |v|) is this or one more.
    int x = ((e + 52) * 78913) >> 18;
    if (x < -17 || x > 26) return nullptr;
    uint64_t q;
    if (!sixDigits(m, e, x, q)) return nullptr;
    return writeG(out, (bits >> 63) != 0, q, x);
}

} // namespace

char* formatReal(char* out, double v, int width) {
    char* end = fastG(out, v);
    if (!end)
        end = std::to_chars(out, out + FORMAT_MAX_CHARS, v, std::chars_format::general, 6).ptr;
    return padTo(out, end, width);
}

void WritePointLine(FILE* stream, double x, double y, double z, const char* comment) {
    TextLine(stream)
        .text("   ")
        .real(x, 18)
        .text(" ")
        .real(y, 18)
        .text(" ")
        .real(z, 18)
        .text(" ")
        .text(comment)
        .text(" ")
        .end();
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
    TextLine(f)
        .text(" ")
        .real(p.x, 18)
        .text(" ")
        .real(p.y, 18)
        .text(" ")
        .real(p.z, 18)
        .text(" ")
        .text(comment)
        .text(" ")
        .end();
}

// " %-18d %s " and the line end.
void writeCount(FILE* f, int n, const char* comment) {
    TextLine(f).text(" ").integer(n, 18).text(" ").text(comment).text(" ").end();
}

// " %s " and the line end.
void writeText(FILE* f, const char* s) {
    TextLine(f).text(" ").text(s).text(" ").end();
}

// " " and the line end.
void writeBlank(FILE* f) {
    TextLine(f).text(" ").end();
}

void writeBone(FILE* f, const SkinData& data, int i) {
    static const BoneRecord defaults;
    const BoneRecord* record = data.bone(i);
    const BoneRecord& bone = record ? *record : defaults;
    // A bone without a node is written with an empty name and no parent.
    INode* node = bone.node;
    TextLine(f).text("// Bone # ").integer(i, 18).text(" -------------------------------").end();
    TextLine(f).text(" <").name(node ? node->GetName() : "").text("> ").end();
    const int parent = node ? data.indexOfNode(node->GetParentNode()) : -1;
    if (parent >= 0)
        writeCount(f, parent, skinText(IDS_CMT_PARENT_INDEX));
    else
        writeText(f, skinText(IDS_CMT_NO_PARENT));
    writeTriple(f, bone.bindHalfSize, skinText(IDS_CMT_BONE_DIMENSIONS));
    for (int c = 0; c < 4; ++c)
        writeTriple(f, c < 3 ? getAxis(bone.bindFrame, c) : getOrigin(bone.bindFrame),
                    c == 0 ? skinText(IDS_CMT_BONE_TRANSFORM) : "");
    Matrix3 tm = toMatrix3(bone.boneBindTM);
    tm.NoScale();
    for (int r = 0; r < 4; ++r)
        writeTriple(f, tm.GetRow(r), r == 0 ? skinText(IDS_CMT_NODE_TRANSFORM) : "");
    writeBlank(f);
    writeBlank(f);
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
    TextLine(f)
        .text(" ")
        .real(p.x, 18)
        .text(" ")
        .real(p.y, 18)
        .text(" ")
        .real(p.z, 18)
        .text(" ")
        .text(skinText(IDS_CMT_VERTEX_POSITION))
        .text(" ")
        .integer(v)
        .text(" ")
        .end();
    writeCount(f, int(bones.size()), skinText(IDS_CMT_VERTEX_BONE_COUNT));
    TextLine(f).text(skinText(IDS_CMT_WEIGHT_HEADER)).text(" ").end();
    for (int b : bones)
        TextLine(f).text("   ").integer(b, 18).text(" ").real(w[b] * scale, 18).text(" ").end();
    writeBlank(f);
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
    std::setvbuf(f, nullptr, _IOFBF, TEXT_STREAM_BUFFER);

    writeCount(f, n, skinText(IDS_CMT_BONE_COUNT));
    writeCount(f, m, skinText(IDS_CMT_VERTEX_COUNT));
    writeBlank(f);
    writeText(f, skinText(IDS_CMT_BONES_LIST));
    writeBlank(f);
    for (int i = 0; i < n; ++i) writeBone(f, *data, i);
    writeText(f, skinText(IDS_CMT_VERTEX_LIST));
    writeBlank(f);
    const float t = weightThreshold(s.tolerancePercent);
    for (int v = 0; v < m; ++v) writeVertex(f, *data, *table, v, t, bones);

    const bool failed = std::ferror(f) != 0;
    const bool closed = std::fclose(f) == 0;
    if (failed || !closed) skinMessage(MB_ICONEXCLAMATION, IDS_WRITE_ERROR, path);
    SetCursor(previous);
    return 0;
}

} // namespace exchange
