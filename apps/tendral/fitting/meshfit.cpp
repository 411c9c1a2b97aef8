// The surface analysis: homes by the nearest segment behind the surface, pieces by manifold
// edges, reach by bounded floods over each piece's edges, and a ramp across each joint.
#include "meshfit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <queue>
#include <tuple>
#include <unordered_map>

namespace tendral {

namespace {

// A segment runs through a piece when this share of it lies within the piece's bounds.
constexpr float THROUGH_SHARE = 0.25f;
// How far over the surface (in limb radii of the reaching bone) a bone reaches past its region.
constexpr float REACH_RADII = 1.5f;
// The ramp across a joint is this many limb radii wide (a radius on either side).
constexpr float RAMP_RADII = 2.0f;

// Grows the box lo..hi to hold p.
void include(Point3& lo, Point3& hi, const Point3& p) {
    for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], p[i]);
        hi[i] = std::max(hi[i], p[i]);
    }
}

Point3 closestOnSegment(const Point3& p, const BoneSpan& s) {
    const Point3 ab = s.b - s.a;
    const float len2 = DotProd(ab, ab);
    const float u = len2 > 0.0f ? std::clamp(DotProd(p - s.a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return s.a + ab * u;
}

float segmentDistance(const Point3& p, const BoneSpan& s) {
    return Length(p - closestOnSegment(p, s));
}

// Area-weighted normals of the faces around each vertex index.
std::vector<Point3> vertexNormals(const SurfaceMesh& mesh) {
    std::vector<Point3> n(mesh.points.size(), Point3(0.0f, 0.0f, 0.0f));
    for (const auto& f : mesh.faces) {
        const Point3 fn = CrossProd(mesh.points[size_t(f[1])] - mesh.points[size_t(f[0])],
                                    mesh.points[size_t(f[2])] - mesh.points[size_t(f[0])]);
        for (int c : f) n[size_t(c)] += fn;
    }
    return n;
}

bool validFace(const std::array<int, 3>& f, size_t count) {
    for (int c : f)
        if (c < 0 || size_t(c) >= count) return false;
    return true;
}

// Vertices at one place share a welded number.
std::vector<int> weld(const std::vector<Point3>& points) {
    Point3 lo(0.0f, 0.0f, 0.0f), hi = lo;
    if (!points.empty()) lo = hi = points[0];
    for (const Point3& p : points) include(lo, hi, p);
    // Points within a millionth of the mesh's size are one place, whichever side of a grid line
    // their rounding puts them: each looks in its cell and the cells around it.
    const double cell = std::max(double(Length(hi - lo)) * 1e-6, 1e-12);
    const auto keyOf = [](int64_t x, int64_t y, int64_t z) {
        return (uint64_t(x) * 73856093u) ^ (uint64_t(y) * 19349663u) ^ (uint64_t(z) * 83492791u);
    };
    std::unordered_map<uint64_t, std::vector<int>> cells; // cell -> first points of its places
    std::vector<int> id(points.size());
    std::vector<int> first; // per place, its first point
    for (size_t v = 0; v < points.size(); ++v) {
        int64_t c[3];
        for (int i = 0; i < 3; ++i) c[i] = int64_t(std::floor((points[v][i] - lo[i]) / cell));
        int found = -1;
        for (int dx = -1; dx <= 1 && found < 0; ++dx)
            for (int dy = -1; dy <= 1 && found < 0; ++dy)
                for (int dz = -1; dz <= 1 && found < 0; ++dz) {
                    auto it = cells.find(keyOf(c[0] + dx, c[1] + dy, c[2] + dz));
                    if (it == cells.end()) continue;
                    for (int place : it->second) {
                        const Point3 d = points[v] - points[size_t(first[size_t(place)])];
                        if (std::fabs(d.x) <= cell && std::fabs(d.y) <= cell &&
                            std::fabs(d.z) <= cell) {
                            found = place;
                            break;
                        }
                    }
                }
        if (found < 0) {
            found = int(first.size());
            first.push_back(int(v));
            cells[keyOf(c[0], c[1], c[2])].push_back(found);
        }
        id[v] = found;
    }
    return id;
}

struct UnionFind {
    std::vector<int> up;
    explicit UnionFind(size_t n) : up(n) { std::iota(up.begin(), up.end(), 0); }
    int find(int a) {
        while (up[size_t(a)] != a) a = up[size_t(a)] = up[size_t(up[size_t(a)])];
        return a;
    }
    void join(int a, int b) { up[size_t(find(a))] = find(b); }
};

// Around an edge that more than two faces share (two boxes touching along it, say), each face
// is paired with the first face met when turning about the edge from it through the solid
// behind it; faces lying back to back on it are passed over. Mutual pairs are joined.
void pairAroundEdge(const SurfaceMesh& mesh, const std::vector<int>& faceIds, const Point3& from,
                    const Point3& to, UnionFind& faces) {
    const Point3 d = Normalize(to - from);
    const size_t n = faceIds.size();
    std::vector<float> angle(n), inward(n);
    std::vector<Point3> normal(n);
    Point3 ref(0.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        const auto& f = mesh.faces[size_t(faceIds[i])];
        const Point3 p0 = mesh.points[size_t(f[0])], p1 = mesh.points[size_t(f[1])],
                     p2 = mesh.points[size_t(f[2])];
        normal[i] = Normalize(CrossProd(p1 - p0, p2 - p0));
        // The face's direction away from the edge, within its plane.
        Point3 c = (p0 + p1 + p2) / 3.0f - from;
        c = c - d * DotProd(c, d);
        if (i == 0) ref = Normalize(c);
        const Point3 side = CrossProd(d, ref);
        angle[i] = std::atan2(DotProd(c, side), DotProd(c, ref));
        // Which way about d turns from the face into the solid behind it (against its normal).
        inward[i] = DotProd(CrossProd(d, c), normal[i]) < 0.0f ? 1.0f : -1.0f;
    }
    constexpr float TWO_PI = 6.28318531f;
    std::vector<int> partner(n, -1);
    for (size_t i = 0; i < n; ++i) {
        float best = TWO_PI + 1.0f;
        for (size_t j = 0; j < n; ++j) {
            // The solid swept from face i lies behind face j too.
            if (j == i || inward[j] == inward[i]) continue;
            float turn = std::fmod((angle[j] - angle[i]) * inward[i] + 2.0f * TWO_PI, TWO_PI);
            if (turn < 1e-3f && DotProd(normal[i], normal[j]) < 0.0f) continue; // back to back
            if (turn > TWO_PI - 1e-3f) turn = 0.0f;
            if (turn < best) {
                best = turn;
                partner[i] = int(j);
            }
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (partner[i] >= 0 && partner[size_t(partner[i])] == int(i))
            faces.join(faceIds[i], faceIds[size_t(partner[i])]);
}

// How many of the faces are at different places (a face and its copy back to back count once).
size_t distinctFaces(const SurfaceMesh& mesh, const std::vector<int>& welded,
                     const std::vector<int>& faceIds) {
    std::vector<std::array<int, 3>> places;
    for (int f : faceIds) {
        std::array<int, 3> p;
        for (size_t i = 0; i < 3; ++i) p[i] = welded[size_t(mesh.faces[size_t(f)][i])];
        std::sort(p.begin(), p.end());
        places.push_back(p);
    }
    std::sort(places.begin(), places.end());
    return size_t(std::unique(places.begin(), places.end()) - places.begin());
}

// The piece of each vertex: faces joined over welded edges (see pairAroundEdge where more than
// two faces share one), and over shared vertex indices except at the ends of such edges, where a
// box limb written with its corners shared by index would otherwise join the body it lies on. A
// vertex no face uses is a piece of its own; one shared by two pieces goes with its first face's.
// facePiece, when given, gets each valid face's piece (-1 for the others).
std::vector<int> pieceOf(const SurfaceMesh& mesh, const std::vector<int>& welded, int& count,
                         std::vector<int>* facePiece = nullptr) {
    const size_t nf = mesh.faces.size(), nv = mesh.points.size();
    std::vector<std::pair<uint64_t, int>> edges;
    edges.reserve(nf * 3);
    UnionFind faces(nf);
    std::vector<int> faceOfVertex(nv, -1), vertexOfWeld(nv, -1);
    for (size_t v = 0; v < nv; ++v) vertexOfWeld[size_t(welded[v])] = int(v);
    for (size_t f = 0; f < nf; ++f) {
        const auto& c = mesh.faces[f];
        if (!validFace(c, nv)) continue;
        for (int i = 0; i < 3; ++i) {
            uint64_t a = uint64_t(welded[size_t(c[size_t(i)])]);
            uint64_t b = uint64_t(welded[size_t(c[size_t((i + 1) % 3)])]);
            if (a > b) std::swap(a, b);
            if (a != b) edges.push_back({a << 32 | b, int(f)});
        }
    }
    std::sort(edges.begin(), edges.end());
    std::vector<char> crowdedEnd(nv, 0); // per welded place
    std::vector<int> group;
    for (size_t i = 0; i < edges.size();) {
        size_t j = i;
        group.clear();
        while (j < edges.size() && edges[j].first == edges[i].first)
            group.push_back(edges[j++].second);
        const uint64_t key = edges[i].first, a = key >> 32, b = key & 0xffffffffu;
        if (group.size() == 2) {
            faces.join(group[0], group[1]);
        } else if (group.size() > 2) {
            // A sheet drawn on both sides crowds its edges with copies of the same faces: its
            // two sides stay one piece.
            if (distinctFaces(mesh, welded, group) > 2) crowdedEnd[a] = crowdedEnd[b] = 1;
            pairAroundEdge(mesh, group, mesh.points[size_t(vertexOfWeld[a])],
                           mesh.points[size_t(vertexOfWeld[b])], faces);
        }
        i = j;
    }
    for (size_t f = 0; f < nf; ++f) {
        const auto& c = mesh.faces[f];
        if (!validFace(c, nv)) continue;
        for (int corner : c) {
            int& first = faceOfVertex[size_t(corner)];
            if (first < 0)
                first = int(f);
            else if (!crowdedEnd[size_t(welded[size_t(corner)])])
                faces.join(int(f), first);
        }
    }
    std::vector<int> root(nv), number(nf + nv, -1);
    count = 0;
    for (size_t v = 0; v < nv; ++v) {
        const int r = faceOfVertex[v] >= 0 ? faces.find(faceOfVertex[v]) : int(nf + v);
        if (number[size_t(r)] < 0) number[size_t(r)] = count++;
        root[v] = number[size_t(r)];
    }
    if (facePiece) {
        facePiece->assign(nf, -1);
        for (size_t f = 0; f < nf; ++f)
            if (validFace(mesh.faces[f], nv)) (*facePiece)[f] = number[size_t(faces.find(int(f)))];
    }
    return root;
}

// Bounded floods over a graph of nodes and weighted edges, one source set at a time.
class Flood {
public:
    explicit Flood(size_t nodes) : next(nodes), dist(nodes, INF) {}
    void edge(int a, int b, float w) {
        next[size_t(a)].push_back({b, w});
        next[size_t(b)].push_back({a, w});
    }
    // Calls reached(node) for every node within limit of a source (sources included).
    template <class F> void run(const std::vector<int>& sources, float limit, F reached) {
        using Item = std::pair<float, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
        for (int s : sources) {
            dist[size_t(s)] = 0.0f;
            touched.push_back(s);
            open.push({0.0f, s});
        }
        while (!open.empty()) {
            const auto [d, n] = open.top();
            open.pop();
            if (d > dist[size_t(n)]) continue;
            reached(n);
            for (const auto& [m, w] : next[size_t(n)]) {
                const float e = d + w;
                if (e > limit || e >= dist[size_t(m)]) continue;
                if (dist[size_t(m)] == INF) touched.push_back(m);
                dist[size_t(m)] = e;
                open.push({e, m});
            }
        }
        for (int t : touched) dist[size_t(t)] = INF;
        touched.clear();
    }

private:
    static constexpr float INF = 3.0e38f;
    std::vector<std::vector<std::pair<int, float>>> next;
    std::vector<float> dist;
    std::vector<int> touched;
};

// Whether the spans meet at a joint, and where: an end of one on an end of the other.
bool sharedJoint(const BoneSpan& s, const BoneSpan& o, Point3& joint, Point3& intoS,
                 Point3& intoO) {
    const float tolerance = 1e-4f * std::max(Length(s.b - s.a), Length(o.b - o.a));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const Point3 p = i ? s.b : s.a, q = j ? o.b : o.a;
            if (Length(p - q) > tolerance) continue;
            joint = p;
            intoS = (i ? s.a : s.b) - p;
            intoO = (j ? o.a : o.b) - q;
            return true;
        }
    return false;
}

// The share of segment s within the box lo-hi, grown by `grow` of its size on every side (shrunk
// when negative).
float shareInside(const BoneSpan& s, Point3 lo, Point3 hi, float grow) {
    const Point3 margin = (hi - lo) * grow;
    lo -= margin;
    hi += margin;
    constexpr int SAMPLES = 32;
    int inside = 0;
    for (int i = 0; i < SAMPLES; ++i) {
        const Point3 p = s.a + (s.b - s.a) * ((float(i) + 0.5f) / float(SAMPLES));
        inside +=
            p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    }
    return float(inside) / float(SAMPLES);
}

// The span that holds a piece within lo-hi whole (see meshfit.h), -1 for none.
// Whether a segment with that share inside the bounds (shrunk by 2 %) runs across them: inside
// for at least half their depth along it, as a long link through a small eyeball does.
bool crosses(const BoneSpan& s, Point3 lo, Point3 hi, float share) {
    const Point3 d = s.b - s.a;
    const float length = Length(d);
    if (share <= 0.0f || length <= 0.0f) return false;
    const Point3 margin = (hi - lo) * 0.02f;
    float depth = 0.0f;
    for (int i = 0; i < 3; ++i)
        depth += std::fabs(d[i]) / length * (hi[i] - lo[i] - 2.0f * margin[i]);
    return share * length >= 0.5f * depth;
}

int pieceHolder(const std::vector<BoneSpan>& spans, const Point3& lo, const Point3& hi, bool loose,
                int* carriers = nullptr) {
    // Per carrier running through the piece, its span most inside (the bounds shrunk by 2 %, so
    // that a segment ending on a face does not count); a carrier whose segments only come near
    // it (within 10 %) makes it a piece of several bones all the same.
    std::vector<std::pair<int, float>> through; // span, share
    std::vector<int> near;
    for (size_t k = 0; k < spans.size(); ++k) {
        if (shareInside(spans[k], lo, hi, 0.1f) > 0.0f &&
            std::find(near.begin(), near.end(), spans[k].carrier) == near.end())
            near.push_back(spans[k].carrier);
        const float share = shareInside(spans[k], lo, hi, -0.02f);
        if (share < THROUGH_SHARE && !crosses(spans[k], lo, hi, share)) continue;
        auto same = std::find_if(through.begin(), through.end(), [&](const auto& t) {
            return spans[size_t(t.first)].carrier == spans[k].carrier;
        });
        if (same == through.end())
            through.push_back({int(k), share});
        else if (share > same->second)
            *same = {int(k), share};
    }
    if (carriers) *carriers = int(near.size());
    if (through.size() == 1 && near.size() == 1) return through[0].first;
    // More bones than a holder, a limb's link and a neighbour: a limb of several joints.
    if (through.empty() || through.size() > 3 || !loose) return -1;
    // The carriers most inside it. One: that one. A chain (a sword through the hand and the
    // wrist, a leg through the hip's link): the lowest. Others side by side (a skirt through both
    // legs): the next most inside (the hips they hang from).
    float top = 0.0f;
    for (const auto& t : through) top = std::max(top, t.second);
    std::vector<int> most, rest;
    for (const auto& t : through) (t.second >= top - 0.05f ? most : rest).push_back(t.first);
    if (most.size() == 1) return most[0];
    auto above = [&](int upper, int lower) { // carrier of upper is an ancestor of lower's
        for (int j = spans[size_t(lower)].carrierParent; j >= 0;) {
            if (j == spans[size_t(upper)].carrier) return true;
            const auto next = std::find_if(spans.begin(), spans.end(),
                                           [&](const BoneSpan& s) { return s.carrier == j; });
            if (next == spans.end()) break;
            j = next->carrierParent;
        }
        return false;
    };
    int lowest = most[0];
    bool chain = true;
    for (size_t i = 1; i < most.size() && chain; ++i) {
        if (above(lowest, most[i]))
            lowest = most[i];
        else if (!above(most[i], lowest))
            chain = false;
    }
    if (chain) return lowest;
    int best = -1;
    for (int k : rest)
        if (best < 0 || shareInside(spans[size_t(k)], lo, hi, -0.02f) >
                            shareInside(spans[size_t(best)], lo, hi, -0.02f))
            best = k;
    return best;
}

// A piece built of flat faces that share no corner (a box-built character whose boxes were joined
// into one shape) is moved face by face: each four-cornered face whole by the home most of its
// corners have (of a tie, the span nearest its middle).
// Returns per vertex the span holding its face there, -1 elsewhere.
std::vector<int> boxFaceHolders(const SurfaceMesh& mesh, const std::vector<int>& piece,
                                const std::vector<int>& holder, const std::vector<int>& home,
                                const std::vector<BoneSpan>& spans) {
    const size_t nv = mesh.points.size();
    UnionFind corners(nv);
    std::vector<int> faceCount(nv, 0);
    for (const auto& f : mesh.faces) {
        if (!validFace(f, nv)) continue;
        corners.join(f[1], f[0]);
        corners.join(f[2], f[0]);
    }
    for (const auto& f : mesh.faces)
        if (validFace(f, nv)) ++faceCount[size_t(corners.find(f[0]))];
    std::vector<std::vector<int>> members(nv);
    for (size_t v = 0; v < nv; ++v) members[size_t(corners.find(int(v)))].push_back(int(v));
    auto flat = [&](const std::vector<int>& q) {
        const Point3& a = mesh.points[size_t(q[0])];
        Point3 n(0.0f, 0.0f, 0.0f);
        float size = 0.0f;
        for (size_t i = 1; i + 1 < q.size() && Length(n) == 0.0f; ++i)
            n = CrossProd(mesh.points[size_t(q[i])] - a, mesh.points[size_t(q[i + 1])] - a);
        for (int v : q) size = std::max(size, Length(mesh.points[size_t(v)] - a));
        if (Length(n) == 0.0f) return false;
        n = Normalize(n);
        for (int v : q)
            if (std::fabs(DotProd(n, mesh.points[size_t(v)] - a)) > 1e-4f * size) return false;
        return true;
    };
    std::vector<bool> boxBuilt(holder.size(), true);
    for (size_t r = 0; r < nv; ++r)
        if (!members[r].empty() && (members[r].size() < 3 || !flat(members[r])))
            boxBuilt[size_t(piece[size_t(members[r][0])])] = false;
    std::vector<int> out(nv, -1);
    for (size_t r = 0; r < nv; ++r) {
        const std::vector<int>& q = members[r];
        if (q.size() != 4 || faceCount[r] != 2 || !boxBuilt[size_t(piece[size_t(q[0])])] ||
            holder[size_t(piece[size_t(q[0])])] >= 0)
            continue;
        Point3 middle(0.0f, 0.0f, 0.0f);
        for (int v : q) middle += mesh.points[size_t(v)] * 0.25f;
        int best = -1, bestVotes = 0;
        float bestDistance = 3e38f;
        for (int v : q) {
            const int k = home[size_t(v)];
            if (k < 0) continue;
            const int votes =
                int(std::count_if(q.begin(), q.end(), [&](int w) { return home[size_t(w)] == k; }));
            const float d = segmentDistance(middle, spans[size_t(k)]);
            if (votes > bestVotes || (votes == bestVotes && d < bestDistance)) {
                best = k;
                bestVotes = votes;
                bestDistance = d;
            }
        }
        for (int v : q) out[size_t(v)] = best;
    }
    return out;
}

// For a vertex that is a corner of faces of several held pieces (shared by index, as a welded
// seam between two box legs), the holders of those pieces, sorted; empty for all others.
std::vector<std::vector<int>> holdersOfSharedCorners(const SurfaceMesh& mesh,
                                                     const std::vector<int>& facePiece,
                                                     const std::vector<int>& holder) {
    const size_t nv = mesh.points.size();
    std::vector<std::vector<int>> out(nv);
    std::vector<int> firstPiece(nv, -1);
    std::vector<bool> shared(nv, false), unheld(nv, false);
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        const int p = facePiece[f];
        if (p < 0) continue;
        for (int c : mesh.faces[f]) {
            const size_t v = size_t(c);
            if (firstPiece[v] < 0) firstPiece[v] = p;
            shared[v] = shared[v] || p != firstPiece[v];
            unheld[v] = unheld[v] || holder[size_t(p)] < 0;
            out[v].push_back(holder[size_t(p)]);
        }
    }
    for (size_t v = 0; v < nv; ++v) {
        std::vector<int>& h = out[v];
        std::sort(h.begin(), h.end());
        h.erase(std::unique(h.begin(), h.end()), h.end());
        if (!shared[v] || unheld[v] || h.size() < 2) h.clear();
    }
    return out;
}

LargestPiece largestOf(const std::vector<int>& sizes) {
    LargestPiece top;
    for (int n : sizes) {
        if (n > top.size) top = {n, 0};
        top.count += n == top.size;
    }
    return top;
}

// How many times the surface winds about q: near 1 inside a closed surface, 0 outside, between
// for open ones (each face's solid angle seen from q, summed, over 4 pi).
double windingAbout(const SurfaceMesh& mesh, const Point3& q) {
    double total = 0.0;
    for (const auto& f : mesh.faces) {
        if (!validFace(f, mesh.points.size())) continue;
        const Point3 a = mesh.points[size_t(f[0])] - q, b = mesh.points[size_t(f[1])] - q,
                     c = mesh.points[size_t(f[2])] - q;
        const double la = Length(a), lb = Length(b), lc = Length(c);
        const double num = DotProd(a, CrossProd(b, c));
        const double den =
            la * lb * lc + DotProd(a, b) * lc + DotProd(b, c) * la + DotProd(c, a) * lb;
        total += 2.0 * std::atan2(num, den);
    }
    return total / (4.0 * 3.14159265358979);
}

// The spans as homes see them: a link out to the end of a chain (a tip placed past the part it
// ends) is cut a sixteenth of its length past where it leaves the mesh, so that it keeps the
// end of its part but does not claim the surface of a part it points at. Links that never enter
// the mesh, and every link of a mesh too large for the test, stay as they are.
std::vector<BoneSpan> insideParts(const SurfaceMesh& mesh, std::vector<BoneSpan> spans) {
    constexpr int SAMPLES = 16;
    // The last links: no link starts where they end.
    const auto before = [](const Point3& p, const Point3& q) {
        return std::tie(p.x, p.y, p.z) < std::tie(q.x, q.y, q.z);
    };
    std::vector<Point3> starts;
    for (const BoneSpan& s : spans) starts.push_back(s.a);
    std::sort(starts.begin(), starts.end(), before);
    std::vector<size_t> ends;
    for (size_t k = 0; k < spans.size(); ++k)
        if (!std::binary_search(starts.begin(), starts.end(), spans[k].b, before))
            ends.push_back(k);
    if (double(ends.size()) * SAMPLES * double(mesh.faces.size()) > 5e7) return spans;
    Point3 lo(3e38f, 3e38f, 3e38f), hi(-3e38f, -3e38f, -3e38f);
    for (const Point3& p : mesh.points) include(lo, hi, p);
    const auto inside = [&](const Point3& p) {
        for (int i = 0; i < 3; ++i)
            if (p[i] < lo[i] || p[i] > hi[i]) return false;
        return std::fabs(windingAbout(mesh, p)) >= 0.5;
    };
    for (size_t k : ends) {
        BoneSpan& s = spans[k];
        int last = SAMPLES - 1; // the last sample inside, from the far end
        while (last >= 0 && !inside(s.a + (s.b - s.a) * ((float(last) + 0.5f) / float(SAMPLES))))
            --last;
        if (last >= 0 && last + 2 < SAMPLES)
            s.b = s.a + (s.b - s.a) * (float(last + 2) / float(SAMPLES));
    }
    return spans;
}

// Each vertex's home among the allowed spans (see homeSpans).
std::vector<int> homesAmong(const SurfaceMesh& mesh, const std::vector<BoneSpan>& allSpans,
                            const std::vector<bool>& allowed) {
    const std::vector<BoneSpan> spans = insideParts(mesh, allSpans);
    const std::vector<Point3> normals = vertexNormals(mesh);
    std::vector<int> home(mesh.points.size(), -1);
    // A vertex farther from every bone than half the skeleton's size has no home: no bone
    // grows to reach it.
    Point3 lo(3e38f, 3e38f, 3e38f), hi(-3e38f, -3e38f, -3e38f);
    for (const BoneSpan& s : allSpans)
        for (const Point3& p : {s.a, s.b}) include(lo, hi, p);
    const float far = spans.empty() ? 0.0f : 0.5f * Length(hi - lo);
    for (size_t v = 0; v < mesh.points.size(); ++v) {
        const Point3& p = mesh.points[v];
        float bestBehind = 3e38f, bestAny = 3e38f;
        int behind = -1, any = -1;
        for (size_t k = 0; k < spans.size(); ++k) {
            if (!allowed[k]) continue;
            const Point3 out = p - closestOnSegment(p, spans[k]);
            const float d = Length(out);
            if (d < bestAny) {
                bestAny = d;
                any = int(k);
            }
            // The bone must lie on the inner side of the surface here.
            if (DotProd(out, normals[v]) < 0.0f || d >= bestBehind) continue;
            bestBehind = d;
            behind = int(k);
        }
        if (bestAny <= far) home[v] = behind >= 0 ? behind : any;
    }
    return home;
}

} // namespace

std::vector<int> homeSpans(const SurfaceMesh& mesh, const std::vector<BoneSpan>& spans) {
    return homesAmong(mesh, spans, std::vector<bool>(spans.size(), true));
}

std::vector<float> spanRadii(const std::vector<const SurfaceMesh*>& meshes,
                             const std::vector<const std::vector<int>*>& homes,
                             const std::vector<BoneSpan>& spans) {
    std::vector<std::vector<float>> distances(spans.size());
    for (size_t m = 0; m < meshes.size(); ++m)
        for (size_t v = 0; v < meshes[m]->points.size(); ++v) {
            const int k = (*homes[m])[v];
            if (k >= 0)
                distances[size_t(k)].push_back(
                    segmentDistance(meshes[m]->points[v], spans[size_t(k)]));
        }
    std::vector<float> radius(spans.size(), 0.0f);
    for (size_t k = 0; k < spans.size(); ++k) {
        std::vector<float>& d = distances[k];
        if (d.empty()) continue;
        std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
        radius[k] = d[d.size() / 2];
    }
    return radius;
}

LargestPiece largestPiece(const std::vector<const SurfaceMesh*>& meshes) {
    std::vector<int> sizes;
    for (const SurfaceMesh* m : meshes) {
        int count = 0;
        const std::vector<int> piece = pieceOf(*m, weld(m->points), count);
        std::vector<int> size(size_t(count), 0);
        for (int p : piece) ++size[size_t(p)];
        sizes.insert(sizes.end(), size.begin(), size.end());
    }
    return largestOf(sizes);
}

namespace {

// The homes' votes in each piece and each piece's extent: over its faces' corners too, as a
// corner it shares with another piece may have gone with that one.
struct PieceBoxes {
    std::vector<std::unordered_map<int, int>> votes;
    std::vector<Point3> lo, hi;
    std::vector<int> size;
};

PieceBoxes pieceBoxes(const SurfaceMesh& mesh, const std::vector<int>& piece,
                      const std::vector<int>& facePiece, const std::vector<int>& home, int pieces) {
    const size_t nv = mesh.points.size();
    PieceBoxes b;
    b.votes.resize(size_t(pieces));
    b.lo.assign(size_t(pieces), Point3(3e38f, 3e38f, 3e38f));
    b.hi.assign(size_t(pieces), Point3(-3e38f, -3e38f, -3e38f));
    b.size.assign(size_t(pieces), 0);
    std::vector<Point3>& lo = b.lo;
    std::vector<Point3>& hi = b.hi;
    const auto extend = [&](size_t p, const Point3& q) { include(lo[p], hi[p], q); };
    for (size_t v = 0; v < nv; ++v) {
        const size_t p = size_t(piece[v]);
        if (home[v] >= 0) ++b.votes[p][home[v]];
        ++b.size[p];
        extend(p, mesh.points[v]);
    }
    for (size_t f = 0; f < mesh.faces.size(); ++f)
        if (facePiece[f] >= 0)
            for (int c : mesh.faces[f]) extend(size_t(facePiece[f]), mesh.points[size_t(c)]);
    return b;
}

// Holders of the loose pieces that no segment runs through (empty): such pieces (the faces of an
// item drawn as separate quads) are judged together with the others of their kind that they
// touch or nearly touch.
void holdLonePieces(const std::vector<BoneSpan>& spans, const PieceBoxes& boxes,
                    const std::vector<bool>& empty, std::vector<int>& holder) {
    const size_t pieces = holder.size();
    const std::vector<Point3>& lo = boxes.lo;
    const std::vector<Point3>& hi = boxes.hi;
    const std::vector<std::unordered_map<int, int>>& votes = boxes.votes;
    UnionFind together(pieces);
    Point3 meshLo(3e38f, 3e38f, 3e38f), meshHi(-3e38f, -3e38f, -3e38f);
    std::vector<int> loneIds;
    for (size_t p = 0; p < pieces; ++p) {
        for (int i = 0; i < 3; ++i) {
            meshLo[i] = std::min(meshLo[i], lo[p][i]);
            meshHi[i] = std::max(meshHi[i], hi[p][i]);
        }
        if (empty[p]) loneIds.push_back(int(p));
    }
    const float gap = 0.01f * Length(meshHi - meshLo);
    std::sort(loneIds.begin(), loneIds.end(),
              [&](int a, int b) { return lo[size_t(a)].x < lo[size_t(b)].x; });
    for (size_t i = 0; i < loneIds.size(); ++i) {
        const size_t a = size_t(loneIds[i]);
        for (size_t j = i + 1; j < loneIds.size(); ++j) {
            const size_t b = size_t(loneIds[j]);
            if (lo[b].x > hi[a].x + gap) break;
            bool near = true;
            for (int k = 1; k < 3 && near; ++k)
                near = lo[b][k] <= hi[a][k] + gap && lo[a][k] <= hi[b][k] + gap;
            if (near) together.join(int(a), int(b));
        }
    }
    std::vector<Point3> groupLo = lo, groupHi = hi;
    std::vector<std::unordered_map<int, int>> groupVotes(pieces);
    for (size_t p = 0; p < pieces; ++p) {
        if (!empty[p]) continue;
        const size_t g = size_t(together.find(int(p)));
        for (int i = 0; i < 3; ++i) {
            groupLo[g][i] = std::min(groupLo[g][i], lo[p][i]);
            groupHi[g][i] = std::max(groupHi[g][i], hi[p][i]);
        }
        for (const auto& [k, n] : votes[p]) groupVotes[g][k] += n;
    }
    for (size_t p = 0; p < pieces; ++p) {
        if (!empty[p]) continue;
        const size_t g = size_t(together.find(int(p)));
        holder[p] = pieceHolder(spans, groupLo[g], groupHi[g], true);
        int topVotes = 0; // no segment inside the group either: its vertices' most common home
        if (holder[p] < 0)
            for (const auto& [k, n] : groupVotes[g])
                if (n > topVotes || (n == topVotes && k < holder[p])) {
                    holder[p] = k;
                    topVotes = n;
                }
    }
}

// The reach of the vertices no piece holds: a flood over the surface from each bone's home
// vertices, as far as REACH_RADII of its limb radius; a held vertex is reached by its holder
// (and the holders of the pieces it shares a corner with) alone.
void floodReach(const SurfaceMesh& mesh, const std::vector<BoneSpan>& spans,
                const std::vector<float>& radius, const std::vector<int>& piece,
                const std::vector<int>& welded, const std::vector<int>& facePiece,
                const std::vector<int>& holder, const std::vector<int>& quadHolder,
                std::vector<int>& home, SurfaceReach& out) {
    const size_t nv = mesh.points.size();
    // The flood's nodes: welded places within one piece, so that pieces touching at a corner
    // stay apart.
    std::unordered_map<uint64_t, int> nodeOf;
    std::vector<int> node(nv);
    for (size_t v = 0; v < nv; ++v)
        node[v] = nodeOf.emplace(uint64_t(piece[v]) << 32 | uint64_t(welded[v]), int(nodeOf.size()))
                      .first->second;
    Flood flood(nodeOf.size());
    for (const auto& f : mesh.faces) {
        if (!validFace(f, nv)) continue;
        for (int i = 0; i < 3; ++i) {
            const int a = f[size_t(i)], b = f[size_t((i + 1) % 3)];
            flood.edge(node[size_t(a)], node[size_t(b)],
                       Length(mesh.points[size_t(a)] - mesh.points[size_t(b)]));
        }
    }
    std::vector<std::vector<int>> verticesOfNode(nodeOf.size());
    std::vector<std::vector<int>> sources(spans.size());
    const std::vector<std::vector<int>> sharedHolders =
        holdersOfSharedCorners(mesh, facePiece, holder);
    for (size_t v = 0; v < nv; ++v) {
        const int h = holder[size_t(piece[v])] >= 0 ? holder[size_t(piece[v])] : quadHolder[v];
        if (h >= 0) {
            home[v] = h;
            out.rigid[v] = true;
            out.reach[v] = sharedHolders[v].empty() ? std::vector<int>{h} : sharedHolders[v];
            continue;
        }
        verticesOfNode[size_t(node[v])].push_back(int(v));
        if (home[v] >= 0) sources[size_t(home[v])].push_back(node[v]);
    }
    for (size_t k = 0; k < spans.size(); ++k) {
        if (sources[k].empty()) continue;
        flood.run(sources[k], REACH_RADII * radius[k], [&](int n) {
            for (int v : verticesOfNode[size_t(n)]) {
                std::vector<int>& r = out.reach[size_t(v)];
                if (r.empty() || r.back() != int(k)) r.push_back(int(k));
            }
        });
    }
}

// A bone at the end of a chain whose link runs across a loose piece it holds but mostly
// outside it (an eye's, from its pivot out through the eyeball) is there to turn that piece:
// the surface around it goes to the bones it would have gone to without it. One mostly inside
// what it holds (a hand in a grip) carries the surface around it as well.
void rehomeAroundTurnedPieces(const SurfaceMesh& mesh, const std::vector<BoneSpan>& spans,
                              const PieceBoxes& boxes, const LargestPiece& top,
                              const std::vector<int>& holder, std::vector<int>& home) {
    const size_t nv = mesh.points.size();
    const std::vector<Point3>& lo = boxes.lo;
    const std::vector<Point3>& hi = boxes.hi;
    const std::vector<int>& size = boxes.size;
    std::vector<bool> allowed(spans.size(), true);
    bool reserved = false;
    for (size_t p = 0; p < holder.size(); ++p) {
        const int h = holder[p];
        if (h < 0 || (size[p] >= top.size && top.count == 1)) continue;
        const float share = shareInside(spans[size_t(h)], lo[p], hi[p], -0.02f);
        if (share >= 0.5f || !crosses(spans[size_t(h)], lo[p], hi[p], share)) continue;
        const int carrier = spans[size_t(h)].carrier;
        bool leaf = true;
        for (const BoneSpan& k : spans) leaf = leaf && k.carrierParent != carrier;
        if (!leaf) continue;
        for (size_t k = 0; k < spans.size(); ++k)
            if (spans[k].carrier == carrier) allowed[k] = false;
        reserved = true;
    }
    if (reserved) {
        const std::vector<int> others = homesAmong(mesh, spans, allowed);
        for (size_t v = 0; v < nv; ++v)
            if (home[v] >= 0 && !allowed[size_t(home[v])]) home[v] = others[v];
    }
}

} // namespace

SurfaceReach surfaceReach(const SurfaceMesh& mesh, const std::vector<BoneSpan>& spans,
                          std::vector<int> home, const std::vector<float>& radius,
                          const LargestPiece* largest) {
    const size_t nv = mesh.points.size();
    SurfaceReach out;
    out.rigid.assign(nv, false);
    out.reach.assign(nv, {});
    const std::vector<int> welded = weld(mesh.points);
    std::vector<int> facePiece;
    const std::vector<int> piece = pieceOf(mesh, welded, out.pieces, &facePiece);
    const PieceBoxes boxes = pieceBoxes(mesh, piece, facePiece, home, out.pieces);
    const std::vector<Point3>& lo = boxes.lo;
    const std::vector<Point3>& hi = boxes.hi;
    const std::vector<int>& size = boxes.size;
    const LargestPiece top = largest ? *largest : largestOf(size);
    std::vector<int> holder(size_t(out.pieces), -1);
    std::vector<bool> empty(size_t(out.pieces), false); // loose, and no segment runs through it
    for (size_t p = 0; p < size_t(out.pieces); ++p) {
        const bool loose = size[p] < top.size || top.count > 1;
        int through = 0;
        holder[p] = pieceHolder(spans, lo[p], hi[p], loose, &through);
        empty[p] = loose && through == 0;
    }
    holdLonePieces(spans, boxes, empty, holder);
    for (int h : holder) out.rigidPieces += h >= 0;
    const std::vector<int> quadHolder = boxFaceHolders(mesh, piece, holder, home, spans);
    rehomeAroundTurnedPieces(mesh, spans, boxes, top, holder, home);
    floodReach(mesh, spans, radius, piece, welded, facePiece, holder, quadHolder, home, out);
    out.home = std::move(home);
    return out;
}

std::vector<std::vector<std::pair<int, float>>> geometricWeights(const SurfaceMesh& mesh,
                                                                 const std::vector<BoneSpan>& spans,
                                                                 const SurfaceReach& reach,
                                                                 const std::vector<float>& radius) {
    std::vector<std::vector<std::pair<int, float>>> out(mesh.points.size());
    for (size_t v = 0; v < mesh.points.size(); ++v) {
        const int h = reach.home[v];
        if (h < 0) continue;
        std::vector<std::pair<int, float>>& w = out[v];
        if (reach.rigid[v]) { // held whole, or shared evenly where held pieces meet
            for (int k : reach.reach[v]) w.push_back({k, 1.0f / float(reach.reach[v].size())});
            continue;
        }
        float others = 0.0f;
        for (int o : reach.reach[v]) {
            if (o == h) continue;
            const float band =
                RAMP_RADII * std::max(std::min(radius[size_t(h)], radius[size_t(o)]), 1e-12f);
            Point3 joint, intoH, intoO;
            float share = 0.0f;
            if (!sharedJoint(spans[size_t(h)], spans[size_t(o)], joint, intoH, intoO)) {
                // Limbs side by side (two legs of one pair of trousers): where the surface lies
                // as near one as the other, half and half.
                const Point3& p = mesh.points[v];
                const float t =
                    (segmentDistance(p, spans[size_t(o)]) - segmentDistance(p, spans[size_t(h)])) /
                    band;
                share = std::clamp(0.5f - t, 0.0f, 0.5f);
            } else {
                if (Length(intoH) <= 0.0f || Length(intoO) <= 0.0f) continue;
                Point3 across = Normalize(intoO) - Normalize(intoH);
                if (Length(across) < 1e-3f) continue;
                across = Normalize(across);
                const float t = DotProd(mesh.points[v] - joint, across);
                share = std::clamp(0.5f + t / band, 0.0f, 1.0f);
            }
            if (share <= 0.0f) continue;
            w.push_back({o, share});
            others += share;
        }
        const float scale = others > 1.0f ? 1.0f / others : 1.0f;
        for (auto& [k, x] : w) x *= scale;
        w.push_back({h, std::max(0.0f, 1.0f - others * scale)});
    }
    return out;
}

} // namespace tendral
