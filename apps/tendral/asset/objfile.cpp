#include "objfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tendral {

bool evaluateWorldMesh(INode* node, TimeValue t, ObjMesh& out, std::string& why) {
    out = ObjMesh();
    out.name = node->GetName();
    const ObjectState& os = node->EvalWorldState(t);
    Object* obj = os.obj;
    if (!obj || !obj->CanConvertToType(triObjectClassID)) {
        why = std::string("node '") + node->GetName() + "' has no triangle mesh";
        return false;
    }
    auto* tri = static_cast<TriObject*>(obj->ConvertToType(t, triObjectClassID));
    if (!tri) {
        why = std::string("node '") + node->GetName() + "' has no triangle mesh";
        return false;
    }
    // After world-space modifiers the points are in world space already and this is the
    // identity; otherwise it places the object.
    Matrix3 tm = node->GetObjTMAfterWSM(t);
    const Mesh& mesh = tri->GetMesh();
    out.verts.resize(size_t(mesh.getNumVerts()));
    for (int i = 0; i < mesh.getNumVerts(); ++i) out.verts[size_t(i)] = mesh.getVert(i) * tm;
    out.faces.resize(size_t(mesh.getNumFaces()));
    for (int i = 0; i < mesh.getNumFaces(); ++i)
        for (int k = 0; k < 3; ++k) out.faces[size_t(i)][size_t(k)] = int(mesh.faces[i].v[k]);
    if (tri != obj) tri->DeleteThis();
    return true;
}

namespace {

constexpr uint64_t POW10[] = {1,       10,       100,       1000,       10000,       100000,
                              1000000, 10000000, 100000000, 1000000000, 10000000000, 100000000000};
constexpr uint64_t ASCII_ZEROS = 0x3030303030303030;

// n < 10^8 as eight ASCII digits, the first in the lowest byte: the halves, quarters and digits
// split in parallel in the lanes of one integer, without a branch.
uint64_t eightDigits(uint32_t n) {
    uint64_t y = n / 10000 | uint64_t(n % 10000) << 32;
    const uint64_t hundreds = ((y * 10486) >> 20) & 0x0000007F0000007F;
    y = hundreds | (y - hundreds * 100) << 16;
    const uint64_t tens = ((y * 103) >> 10) & 0x000F000F000F000F;
    y = tens | (y - tens * 10) << 8;
    return y + ASCII_ZEROS;
}

// The shortest decimal that reads back as a (0.001 <= a < 100 000, not a power of two), in units
// of 10^-t. a is m 2^-s exactly (m four times the mantissa), and the numbers that read back as a
// lie between (m - 2) 2^-s and (m + 2) 2^-s. Scaled by 10^t, this interval is 1 to 10 units
// wide: it holds an integer, and at most one multiple of ten. That multiple, if any, is the
// shortest; otherwise the integer nearest a (a tie to the even one). The ends are never integers
// here (m -+ 2 has one factor of two, 10^t fewer than s - 1), so whether reading takes an end
// back to a does not matter, and the nearest integer, half a unit from a at most, lies inside.
uint64_t shortestUnits(uint32_t mantissa, int s, int t) {
    const uint64_t m = uint64_t(0x800000 | mantissa) << 2, ten = POW10[t];
    const uint64_t scaled = m * ten;
    const uint64_t below = (scaled - 2 * ten) >> s, above = (scaled + 2 * ten) >> s;
    const uint64_t whole = scaled >> s, rest = scaled & ((uint64_t(1) << s) - 1);
    const uint64_t nearest = whole + uint64_t(rest + (whole & 1) > uint64_t(1) << (s - 1));
    const uint64_t tens = (below / 10 + 1) * 10;
    return tens <= above ? tens : nearest;
}

// v's decimal digits at out, with no sign (v >= 0); past them.
char* writeIndex(char* out, unsigned long v) {
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324"
                                    "25262728293031323334353637383940414243444546474849"
                                    "50515253545556575859606162636465666768697071727374"
                                    "75767778798081828384858687888990919293949596979899";
    int n = 1;
    for (unsigned long p = 10; n < 20 && v >= p; p *= 10) ++n;
    char* e = out + n;
    while (v >= 100) {
        e -= 2;
        std::memcpy(e, pairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10)
        std::memcpy(e - 2, pairs + 2 * v, 2);
    else
        e[-1] = char('0' + v);
    return out + n;
}

// The widest face index of the meshes in characters (indices count on across meshes from 1).
size_t indexWidth(const std::vector<ObjMesh>& meshes) {
    long base = 1, low = 0, high = 0;
    for (const ObjMesh& m : meshes) {
        for (const auto& f : m.faces)
            for (int c : f) low = std::min(low, base + c), high = std::max(high, base + c);
        base += long(m.verts.size());
    }
    return std::max(std::to_string(low).size(), std::to_string(high).size());
}

// The "o" block of m at e, its indices from base on; past it.
char* writeMesh(char* e, const ObjMesh& m, long base) {
    *e++ = 'o', *e++ = ' ';
    std::memcpy(e, m.name.data(), m.name.size());
    e += m.name.size();
    *e++ = '\n';
    for (const Point3& p : m.verts) {
        *e++ = 'v';
        for (float c : {p.x, p.y, p.z}) {
            *e++ = ' ';
            e = writeShortestFloat(e, c);
        }
        *e++ = '\n';
    }
    for (const auto& f : m.faces) {
        *e++ = 'f';
        for (int c : f) {
            *e++ = ' ';
            const long index = base + c;
            e = index >= 0 ? writeIndex(e, (unsigned long)index)
                           : std::to_chars(e, e + 20, index).ptr;
        }
        *e++ = '\n';
    }
    return e;
}

} // namespace

char* writeShortestFloat(char* out, float c) {
    uint32_t bits;
    std::memcpy(&bits, &c, sizeof bits);
    const uint32_t mantissa = bits & 0x7FFFFF, exponent = (bits >> 23) & 0xFF;
    const float a = std::fabs(c);
    // Outside this range the text may take the exponent form; powers of two have a narrower
    // interval below them.
    if (!(a >= 0.001f && a < 100000.0f) || mantissa == 0)
        return std::to_chars(out, out + 15, c).ptr;
    char* e = out;
    *e = '-';
    e += bits >> 31;
    const int s = 152 - int(exponent);                       // 9 .. 35
    const int t = int((unsigned(s - 2) * 78913u) >> 18) + 1; // ceil((s - 2) log10 2): 3 .. 10
    const uint64_t units = shortestUnits(mantissa, s, t);
    // The whole part is a's: no candidate crosses an integer, since in this range every
    // integer is a float of its own. The fraction is the rest, t digits less its trailing zeros.
    const uint32_t whole = uint32_t(a);
    const uint64_t fraction = units - uint64_t(whole) * POW10[t];
    const uint64_t wholeDigits = eightDigits(whole);
    const int leading = __builtin_ctzll((wholeDigits ^ ASCII_ZEROS) | uint64_t(0xFF) << 56) >> 3;
    const uint64_t wholeText = wholeDigits >> (8 * leading);
    std::memcpy(e, &wholeText, 8);
    e += 8 - leading;
    // The fraction (below 10^9) as 16 digits, the first in the lowest byte.
    const uint64_t first = (ASCII_ZEROS >> 8) | (0x30 + fraction / 100000000) << 56;
    const uint64_t last = eightDigits(uint32_t(fraction % 100000000));
    // Its trailing zeros: the '0' bytes at the top of the sixteen.
    const uint64_t lastDigits = last ^ ASCII_ZEROS, firstDigits = (first ^ ASCII_ZEROS) | 1;
    const int trailing =
        (lastDigits ? __builtin_clzll(lastDigits) : 64 + __builtin_clzll(firstDigits)) / 8;
    const unsigned __int128 digits = ((unsigned __int128)last << 64 | first) >> (8 * (16 - t));
    *e = '.';
    std::memcpy(e + 1, &digits, 16);
    return e + (fraction != 0 ? 1 + t - trailing : 0);
}

std::string objText(const std::vector<ObjMesh>& meshes, const std::vector<std::string>& comments) {
    std::string s;
    objText(s, meshes, comments);
    return s;
}

void objText(std::string& s, const std::vector<ObjMesh>& meshes,
             const std::vector<std::string>& comments) {
    // The most the text can take: "v" and three floats of at most 15 characters; "f" and three
    // indices as wide as the widest; the room a coordinate may write past its text. It is
    // written straight into the string (lines appended one by one cost as much as their digits),
    // over what the string held: growing it only where this text is longer spares filling it
    // first.
    const size_t width = indexWidth(meshes);
    size_t most = FLOAT_TEXT_ROOM;
    for (const std::string& c : comments) most += c.size() + 3;
    for (const ObjMesh& m : meshes)
        most += m.name.size() + 3 + 50 * m.verts.size() + (2 + 3 * (1 + width)) * m.faces.size();
    s.resize(std::max(s.size(), most));
    char* e = s.data();
    for (const std::string& c : comments) {
        *e++ = '#', *e++ = ' ';
        std::memcpy(e, c.data(), c.size());
        e += c.size();
        *e++ = '\n';
    }
    long base = 1;
    for (const ObjMesh& m : meshes) {
        e = writeMesh(e, m, base);
        base += long(m.verts.size());
    }
    s.resize(size_t(e - s.data()));
}

bool readObj(const std::string& path, std::vector<ObjMesh>& meshes, std::string& why) {
    meshes.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        why = "cannot read '" + path + "'";
        return false;
    }
    // Lines end in LF, CR LF or a CR alone (as older tools write them).
    std::string text(std::istreambuf_iterator<char>(file), {});
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        text[kept++] = text[i] == '\r' ? '\n' : text[i];
    }
    text.resize(kept);
    std::istringstream in(text);
    // Vertices are the file's, numbered across it; a mesh is an "o" or "g" block of faces.
    struct Block {
        std::string name;
        std::vector<size_t> read;                 // vertices read while the block was current
        std::vector<std::array<size_t, 3>> faces; // global vertex numbers
    };
    std::vector<Block> blocks;
    std::vector<Point3> all;
    auto current = [&]() -> Block& {
        if (blocks.empty()) blocks.emplace_back();
        return blocks.back();
    };
    std::string line;
    int lineNo = 0;
    auto bad = [&](const char* what) {
        why = "'" + path + "' line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream ls(line);
        std::string tag;
        if (!(ls >> tag) || tag[0] == '#') continue;
        if (tag == "o" || tag == "g") {
            std::string name;
            std::getline(ls >> std::ws, name);
            // A group line right after its object's line names no mesh of its own.
            if (tag == "g" && !blocks.empty() && blocks.back().read.empty() &&
                blocks.back().faces.empty())
                continue;
            blocks.emplace_back();
            blocks.back().name = name;
        } else if (tag == "v") {
            double x, y, z;
            if (!(ls >> x >> y >> z)) return bad("bad vertex");
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                return bad("a vertex coordinate is not a finite number");
            current().read.push_back(all.size());
            all.emplace_back(float(x), float(y), float(z));
        } else if (tag == "f") {
            std::vector<size_t> corners;
            std::string word;
            while (ls >> word && word[0] != '#') { // a comment ends the corners
                // "v", "v/vt", "v//vn" or "v/vt/vn": the vertex comes first.
                char* end = nullptr;
                long idx = std::strtol(word.c_str(), &end, 10);
                long global = idx < 0 ? long(all.size()) + idx : idx - 1;
                if (end == word.c_str() || (*end && *end != '/') || idx == 0 || global < 0 ||
                    global >= long(all.size()))
                    return bad("face index out of range");
                corners.push_back(size_t(global));
            }
            if (corners.size() < 3) return bad("face of fewer than 3 corners");
            for (size_t k = 1; k + 1 < corners.size(); ++k)
                current().faces.push_back({corners[0], corners[k], corners[k + 1]});
        }
    }
    // Each mesh holds the vertices its faces use, in the file's order, and those read within it
    // that no face uses.
    std::vector<bool> used(all.size(), false);
    for (const Block& b : blocks)
        for (const auto& f : b.faces)
            for (size_t v : f) used[v] = true;
    for (const Block& b : blocks) {
        std::vector<size_t> verts;
        for (const auto& f : b.faces) verts.insert(verts.end(), f.begin(), f.end());
        for (size_t v : b.read)
            if (!used[v]) verts.push_back(v);
        std::sort(verts.begin(), verts.end());
        verts.erase(std::unique(verts.begin(), verts.end()), verts.end());
        if (verts.empty()) continue; // a block of nothing
        ObjMesh m;
        m.name = b.name;
        for (size_t v : verts) m.verts.push_back(all[v]);
        auto local = [&](size_t v) {
            return int(std::lower_bound(verts.begin(), verts.end(), v) - verts.begin());
        };
        for (const auto& f : b.faces) m.faces.push_back({local(f[0]), local(f[1]), local(f[2])});
        meshes.push_back(std::move(m));
    }
    return true;
}

std::vector<ObjMesh> splitParts(const ObjMesh& mesh, const std::vector<MeshPart>& parts) {
    int covered = 0;
    for (const MeshPart& p : parts) covered = p.first == covered ? covered + p.count : -1;
    if (parts.empty() || covered != int(mesh.verts.size())) return {mesh};
    std::vector<ObjMesh> out(parts.size());
    for (size_t k = 0; k < parts.size(); ++k) {
        out[k].name = parts[k].name;
        out[k].verts.assign(mesh.verts.begin() + parts[k].first,
                            mesh.verts.begin() + parts[k].first + parts[k].count);
    }
    for (const auto& f : mesh.faces) {
        size_t k = 0;
        while (k + 1 < parts.size() && f[0] >= parts[k + 1].first) ++k;
        const int b = parts[k].first;
        out[k].faces.push_back({f[0] - b, f[1] - b, f[2] - b});
    }
    return out;
}

} // namespace tendral
