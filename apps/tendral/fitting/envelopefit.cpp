// The skin's envelope rule evaluated for candidate settings, and a coordinate descent over them.
// Raw influences are kept per vertex for the boxes that may weight it (its reach) and the error
// per vertex, so a change to one box recomputes only the vertices within its reach.
#include "envelopefit.h"

#include <algorithm>
#include <cmath>

namespace tendral {

namespace {

constexpr double CAP = 162754.791419004; // exp(12)

// A box's frame while the fit changes its sizes: its axes unscaled, its origin at the box's base
// (the object's origin). A point's place in it is worked out once (Slots::local); the box's
// centre then lies half its height along up, the object's own z axis in that frame.
struct BoxFrame {
    Matrix3 toBase;
    Point3 up;
};

BoxFrame frameOf(const EnvelopeBox& b) {
    Matrix3 base = b.objectTM;
    base.NoScale();
    base.SetTrans(b.objectTM.GetTrans());
    BoxFrame f;
    f.toBase = Inverse(base);
    f.up = VectorTransform(f.toBase, b.objectTM.GetRow(2));
    return f;
}

// A box ready to weigh points given in its BoxFrame: its centre there and its envelope.
struct Prepared {
    double cx, cy, cz, hx, hy, hz, margin, falloffDistance;
};

Prepared prepare(const EnvelopeBox& b, const BoxFrame& frame) {
    Prepared p;
    const double half = double(b.height) * 0.5;
    p.cx = half * double(frame.up.x);
    p.cy = half * double(frame.up.y);
    p.cz = half * double(frame.up.z);
    p.hx = std::max(double(b.width) * 0.5, 1e-8);
    p.hy = std::max(double(b.length) * 0.5, 1e-8);
    p.hz = std::max(half, 1e-8);
    const double diameter = 2.0 * std::max({p.hx, p.hy, p.hz});
    p.margin = 0.13 * std::max(double(b.strength), 0.0) * diameter;
    p.falloffDistance = std::max(std::max(double(b.falloff), 1e-6) * diameter, 1e-12);
    return p;
}

double influence(const Prepared& b, const Point3& local) {
    const double x = local.x - b.cx, y = local.y - b.cy, z = local.z - b.cz;
    const double len = std::sqrt(x * x + y * y + z * z);
    double d;
    if (len < 1e-12) {
        d = -12.0;
    } else {
        const double n =
            std::sqrt((x / b.hx) * (x / b.hx) + (y / b.hy) * (y / b.hy) + (z / b.hz) * (z / b.hz));
        const double r = n <= len * 1e-12 ? len * 1e12 : len / n;
        d = len - r - b.margin;
    }
    const double e = d * 3.1 / b.falloffDistance;
    if (e >= 12.0) return 0.0;
    if (e <= -12.0) return CAP;
    return std::exp(-e);
}

// Each vertex's boxes as slots of one array: the boxes of its reach, or every box.
// Each slot's carried places are laid out as all frames' x, then y, then z, so that the loops
// over frames run over plain arrays.
struct Slots {
    std::vector<size_t> start; // per vertex, then one past the last slot
    std::vector<int> box;      // per slot
    std::vector<std::vector<std::pair<size_t, size_t>>> ofBox; // per box: (vertex, slot)
    std::vector<BoxFrame> frame;                               // per box
    std::vector<Point3> local; // per slot: the vertex's bind place in its box's frame
    std::vector<float>
        carried; // per slot, x, y, z of every frame: where its box carries the vertex
    Slots(const EnvelopeProblem& p, const std::vector<EnvelopeBox>& boxModel)
        : ofBox(boxModel.size()) {
        const size_t boxes = boxModel.size();
        const size_t nv = p.bind.size(), frames = size_t(std::max(p.frames, 0));
        for (const EnvelopeBox& b : boxModel) frame.push_back(frameOf(b));
        start.reserve(nv + 1);
        for (size_t v = 0; v < nv; ++v) {
            start.push_back(box.size());
            if (v < p.reach.size() && !p.reach[v].empty()) {
                for (int k : p.reach[v])
                    if (k >= 0 && size_t(k) < boxes) box.push_back(k);
            } else {
                for (size_t k = 0; k < boxes; ++k) box.push_back(int(k));
            }
        }
        start.push_back(box.size());
        local.resize(box.size());
        carried.resize(box.size() * 3 * frames);
        for (size_t v = 0; v < nv; ++v)
            for (size_t s = start[v]; s < start[v + 1]; ++s) {
                const size_t k = size_t(box[s]);
                ofBox[k].push_back({v, s});
                local[s] = p.bind[v] * frame[k].toBase;
                float* at = &carried[s * 3 * frames];
                for (size_t f = 0; f < frames; ++f) {
                    const Point3& q = p.carriedAt(v, boxModel[k].carrier, int(f));
                    at[f] = q.x;
                    at[frames + f] = q.y;
                    at[2 * frames + f] = q.z;
                }
            }
    }
    double influenceOf(const Prepared& b, size_t s) const { return influence(b, local[s]); }
};

// The predicted place of vertex v at every frame from its slots' raw influences (rawOf(slot)):
// the weights as the skin computes them (one box alone takes the whole vertex, none leaves it
// where it was bound), each carrier's motion blended by them.
template <class Raw, class Visit>
void predict(const EnvelopeProblem& problem, const Slots& slots, size_t v, Raw rawOf,
             std::vector<double>& w, std::vector<double>& at, Visit visit) {
    const size_t s0 = slots.start[v], n = slots.start[v + 1] - s0;
    w.resize(n);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum += w[i] = rawOf(s0 + i);
    if (n == 1) {
        w[0] = 1.0;
    } else if (sum <= 1e-12) { // the skin leaves the vertex where it was bound
        for (int f = 0; f < problem.frames; ++f) visit(f, problem.bind[v], true);
        return;
    } else {
        for (double& x : w) x /= sum;
    }
    const size_t frames = size_t(problem.frames);
    at.assign(3 * frames, 0.0);
    for (size_t i = 0; i < n; ++i) {
        if (w[i] == 0.0) continue;
        const float* p = &slots.carried[(s0 + i) * 3 * frames];
        for (size_t j = 0; j < 3 * frames; ++j) at[j] += w[i] * p[j];
    }
    for (size_t f = 0; f < frames; ++f)
        visit(int(f), Point3(float(at[f]), float(at[frames + f]), float(at[2 * frames + f])),
              false);
}

// Keeps per vertex the sum of its influences and, per frame, the influences' sum of the places
// its boxes carry it to, so that trying another influence for one box costs one pass over the
// frames, whatever the number of boxes that reach the vertex.
class Fitter {
public:
    Fitter(std::vector<EnvelopeBox>& b, const EnvelopeProblem& p, bool square)
        : boxes(b), problem(p), squared(square), nb(b.size()), nv(p.bind.size()),
          frames(size_t(std::max(p.frames, 0))), slots(p, b), raw(slots.box.size()), sums(nv),
          places(nv * 3 * frames), target(nv * 3 * frames), error(nv) {
        if (squared) {
            moments.resize(nv);
            slotMoments.resize(slots.box.size());
        }
        for (size_t v = 0; v < nv; ++v)
            for (size_t f = 0; f < frames; ++f) {
                const Point3& t = problem.targetAt(v, int(f));
                float* at = &target[v * 3 * frames];
                at[f] = t.x;
                at[frames + f] = t.y;
                at[2 * frames + f] = t.z;
            }
        for (size_t k = 0; k < nb; ++k) {
            const Prepared prepared = prepare(boxes[k], slots.frame[k]);
            for (const auto& [v, s] : slots.ofBox[k]) raw[s] = slots.influenceOf(prepared, s);
        }
        if (squared) fixedMoments();
        total = 0.0;
        for (size_t v = 0; v < nv; ++v) {
            refresh(v);
            total += error[v] = vertexError(v, 0, 0.0);
        }
    }
    double score() const { return nv ? total / double(nv * frames) : 0.0; }

    // Tries each value of one setting of box k; keeps the best.
    template <class Set> void tryValues(size_t k, const std::vector<float>& values, Set set) {
        const EnvelopeBox kept = boxes[k];
        EnvelopeBox best = kept;
        double bestTotal = total;
        const std::vector<std::pair<size_t, size_t>>& mine = slots.ofBox[k];
        for (float value : values) {
            boxes[k] = kept;
            set(boxes[k], value);
            const Prepared prepared = prepare(boxes[k], slots.frame[k]);
            double t = total;
            for (const auto& [v, s] : mine) {
                // A change far below the vertex's other influences moves it by nothing a float
                // shows.
                const double x = slots.influenceOf(prepared, s);
                if (std::fabs(x - raw[s]) > 1e-9 * sums[v]) t += errorChange(v, s, x - raw[s]);
            }
            if (t < bestTotal - 1e-12 * std::max(1.0, bestTotal)) {
                bestTotal = t;
                best = boxes[k];
            }
        }
        boxes[k] = best;
        if (bestTotal >= total) return;
        const Prepared prepared = prepare(best, slots.frame[k]);
        for (const auto& [v, s] : mine) {
            const double x = slots.influenceOf(prepared, s);
            if (x == raw[s]) continue;
            raw[s] = x;
            refresh(v);
            const double e = vertexError(v, 0, 0.0);
            total += e - error[v];
            error[v] = e;
        }
    }

private:
    // Vertex v's sums from its slots' influences; a vertex that one box alone may weight follows
    // it wholly, whatever its influence.
    void refresh(size_t v) {
        const size_t s0 = slots.start[v], s1 = slots.start[v + 1];
        double* at = &places[v * 3 * frames];
        std::fill(at, at + 3 * frames, 0.0);
        double sum = 0.0;
        for (size_t s = s0; s < s1; ++s) {
            const double r = s1 - s0 == 1 ? 1.0 : raw[s];
            sum += r;
            if (r == 0.0) continue;
            const float* p = &slots.carried[s * 3 * frames];
            for (size_t j = 0; j < 3 * frames; ++j) at[j] += r * p[j];
        }
        sums[v] = sum;
        if (squared) refreshMoments(v);
    }

    // The squared error of a vertex is a rational function of one slot's influence: with A the
    // influences' sum of the carried places less S times the bind place b (S the influences' sum),
    // P the slot's carried places less b and T the targets less b, at every frame,
    //   e(delta) = (|A|^2 + 2 delta A.P + delta^2 |P|^2) / (S + delta)^2
    //              - 2 (A.T + delta P.T) / (S + delta) + |T|^2,
    // the dot products summed over the frames. So a trial costs no pass over the frames.
    struct Moments {
        double aa = 0.0, at = 0.0, tt = 0.0;
    };
    struct SlotMoments {
        double ap = 0.0, pp = 0.0, pt = 0.0;
    };

    // |T|^2, |P|^2 and P.T, which no influence changes.
    void fixedMoments() {
        for (size_t v = 0; v < nv; ++v) {
            double tt = 0.0;
            forFrames(v, [&](size_t j, double b) {
                const double t = double(target[v * 3 * frames + j]) - b;
                tt += t * t;
            });
            moments[v].tt = tt;
            for (size_t s = slots.start[v]; s < slots.start[v + 1]; ++s) {
                const float* p = &slots.carried[s * 3 * frames];
                double pp = 0.0, pt = 0.0;
                forFrames(v, [&](size_t j, double b) {
                    const double q = double(p[j]) - b, t = double(target[v * 3 * frames + j]) - b;
                    pp += q * q;
                    pt += q * t;
                });
                slotMoments[s].pp = pp;
                slotMoments[s].pt = pt;
            }
        }
    }

    // |A|^2, A.T and each slot's A.P from vertex v's sums.
    void refreshMoments(size_t v) {
        const double* at = &places[v * 3 * frames];
        const float* to = &target[v * 3 * frames];
        const double sum = sums[v];
        double aa = 0.0, aT = 0.0;
        forFrames(v, [&](size_t j, double b) {
            const double a = at[j] - sum * b, t = double(to[j]) - b;
            aa += a * a;
            aT += a * t;
        });
        moments[v].aa = aa;
        moments[v].at = aT;
        for (size_t s = slots.start[v]; s < slots.start[v + 1]; ++s) {
            const float* p = &slots.carried[s * 3 * frames];
            double ap = 0.0;
            forFrames(v, [&](size_t j, double b) { ap += (at[j] - sum * b) * (double(p[j]) - b); });
            slotMoments[s].ap = ap;
        }
    }

    // Calls visit(j, b) for each entry j of vertex v's x, y, z of every frame, with b the bind
    // place's coordinate on that axis.
    template <class Visit> void forFrames(size_t v, Visit visit) const {
        for (int axis = 0; axis < 3; ++axis) {
            const double b = double(problem.bind[v][axis]);
            for (size_t f = 0; f < frames; ++f) visit(size_t(axis) * frames + f, b);
        }
    }

    double squaredError(size_t v, size_t s, double delta) const {
        const Moments& m = moments[v];
        const SlotMoments& q = slotMoments[s];
        const double u = 1.0 / (sums[v] + delta);
        return u * u * (m.aa + delta * (2.0 * q.ap + delta * q.pp)) -
               2.0 * u * (m.at + delta * q.pt) + m.tt;
    }

    // How vertex v's error changes when slot s's influence moves by delta.
    double errorChange(size_t v, size_t s, double delta) const {
        if (slots.start[v + 1] - slots.start[v] == 1) return 0.0; // one box takes it whatever
        if (squared && sums[v] > 1e-12 && sums[v] + delta > 1e-12)
            return squaredError(v, s, delta) - squaredError(v, s, 0.0);
        return vertexError(v, s, delta) - error[v];
    }

    // Vertex v's error summed over the frames, with slot s's influence moved by delta.
    double vertexError(size_t v, size_t s, double delta) const {
        if (slots.start[v + 1] - slots.start[v] == 1) delta = 0.0;
        const double sum = sums[v] + delta;
        double e = 0.0;
        if (sum <= 1e-12) { // the skin leaves the vertex where it was bound
            for (size_t f = 0; f < frames; ++f) {
                const Point3 d = problem.bind[v] - problem.targetAt(v, int(f));
                const double far = double(Length(d)) + problem.unreached;
                e += squared ? far * far : far;
            }
            return e;
        }
        const double* at = &places[v * 3 * frames];
        const float* to = &target[v * 3 * frames];
        const double inverse = 1.0 / sum;
        if (delta == 0.0) return frameErrors(at, to, inverse, nullptr, 0.0);
        return frameErrors(at, to, inverse, &slots.carried[s * 3 * frames], delta);
    }

    // The error over the frames of a vertex whose sums are at (x, y, z of every frame, divided by
    // inverse), plus delta times the places p when given, from the targets to.
    double frameErrors(const double* at, const float* to, double inverse, const float* p,
                       double delta) const {
        const size_t n = frames;
        double e = 0.0;
        for (size_t f = 0; f < n; ++f) {
            double x = at[f], y = at[n + f], z = at[2 * n + f];
            if (p) {
                x += delta * p[f];
                y += delta * p[n + f];
                z += delta * p[2 * n + f];
            }
            // As the skin does: the place in float.
            const double dx = double(float(x * inverse)) - to[f],
                         dy = double(float(y * inverse)) - to[n + f],
                         dz = double(float(z * inverse)) - to[2 * n + f];
            const double d2 = dx * dx + dy * dy + dz * dz;
            e += squared ? d2 : std::sqrt(d2);
        }
        return e;
    }

    std::vector<EnvelopeBox>& boxes;
    const EnvelopeProblem& problem;
    bool squared;
    size_t nb, nv, frames;
    Slots slots;
    std::vector<double> raw;              // per slot
    std::vector<double> sums;             // per vertex
    std::vector<double> places;           // per vertex: x, y, z of every frame
    std::vector<float> target;            // per vertex: x, y, z of every frame
    std::vector<Moments> moments;         // per vertex, squared errors only
    std::vector<SlotMoments> slotMoments; // per slot, squared errors only
    std::vector<double> error;            // per vertex, summed over frames
    double total = 0.0;
};

} // namespace

std::vector<double> envelopeWeights(const std::vector<EnvelopeBox>& boxes, const Point3& p,
                                    const std::vector<int>* reach) {
    std::vector<double> w(boxes.size(), 0.0);
    std::vector<int> all;
    if (!reach || reach->empty()) {
        for (size_t k = 0; k < boxes.size(); ++k) all.push_back(int(k));
        reach = &all;
    }
    if (reach->size() == 1) {
        w[size_t(reach->front())] = 1.0;
        return w;
    }
    double sum = 0.0;
    for (int k : *reach) {
        const BoxFrame frame = frameOf(boxes[size_t(k)]);
        sum += w[size_t(k)] = influence(prepare(boxes[size_t(k)], frame), p * frame.toBase);
    }
    for (double& x : w) x = sum > 1e-12 ? x / sum : 0.0;
    return w;
}

double envelopeError(const std::vector<EnvelopeBox>& boxes, const EnvelopeProblem& problem,
                     bool squared) {
    std::vector<EnvelopeBox> copy = boxes;
    return Fitter(copy, problem, squared).score();
}

std::vector<double> envelopeDistances(const std::vector<EnvelopeBox>& boxes,
                                      const EnvelopeProblem& problem) {
    const Slots slots(problem, boxes);
    std::vector<Prepared> prepared;
    for (size_t k = 0; k < boxes.size(); ++k) prepared.push_back(prepare(boxes[k], slots.frame[k]));
    std::vector<double> out, scratch, places;
    out.reserve(problem.bind.size() * size_t(problem.frames));
    for (size_t v = 0; v < problem.bind.size(); ++v)
        predict(
            problem, slots, v,
            [&](size_t s) { return slots.influenceOf(prepared[size_t(slots.box[s])], s); }, scratch,
            places,
            [&](int f, const Point3& p, bool) {
                out.push_back(double(Length(p - problem.targetAt(v, f))));
            });
    return out;
}

namespace {

// Rounds of the coordinate descent: coarse steps first when asked, then finer steps about the
// values reached, until a round gains less than a ten-thousandth. Sizes stay within a third and
// three times those of sized: a box a person sees should still look like the limb it moves.
double descend(Fitter& fit, std::vector<EnvelopeBox>& boxes, const std::vector<EnvelopeBox>& sized,
               int rounds, bool coarseFirst) {
    const std::vector<float> falloffs = {0.02f, 0.05f, 0.1f, 0.2f, 0.35f, 0.5f,
                                         0.75f, 1.0f,  1.5f, 2.0f, 3.0f};
    // The panel leaves a strength of 0 as it was: the least it sets is a hundredth.
    const std::vector<float> strengths = {0.01f, 0.25f, 0.5f, 1.0f, 1.5f};
    const std::vector<float> scales = {0.6f, 0.8f, 0.9f, 1.1f, 1.25f, 1.6f};
    const std::vector<float> fine = {0.9f, 0.95f, 1.05f, 1.1f};
    const std::vector<float> nudges = {-0.2f, -0.1f, 0.1f, 0.2f};
    for (int r = 0; r < rounds; ++r) {
        const bool coarse = coarseFirst && r < rounds / 2;
        const double before = fit.score();
        for (size_t k = 0; k < boxes.size(); ++k) {
            if (coarse) {
                fit.tryValues(k, falloffs, [](EnvelopeBox& b, float v) { b.falloff = v; });
                fit.tryValues(k, strengths, [](EnvelopeBox& b, float v) { b.strength = v; });
            } else {
                fit.tryValues(k, fine, [](EnvelopeBox& b, float v) { b.falloff *= v; });
                fit.tryValues(k, nudges, [](EnvelopeBox& b, float v) {
                    b.strength = std::max(b.strength + v, 0.01f);
                });
            }
            const std::vector<float>& s = coarse ? scales : fine;
            const EnvelopeBox& from = sized[k];
            fit.tryValues(k, s, [&](EnvelopeBox& b, float v) {
                b.width = std::clamp(b.width * v, from.width / 3.0f, 3.0f * from.width);
            });
            fit.tryValues(k, s, [&](EnvelopeBox& b, float v) {
                b.length = std::clamp(b.length * v, from.length / 3.0f, 3.0f * from.length);
            });
            fit.tryValues(k, s, [&](EnvelopeBox& b, float v) {
                b.height = std::clamp(b.height * v, from.height / 3.0f, 3.0f * from.height);
            });
        }
        if (fit.score() <= before * (1.0 - 1e-4)) continue;
        if (!coarse) break;
        r = rounds / 2 - 1; // on to fine
    }
    return fit.score();
}

} // namespace

double fitEnvelopes(std::vector<EnvelopeBox>& boxes, const EnvelopeProblem& problem, bool squared,
                    int rounds) {
    // Start from the best of a few settings shared by every box.
    const std::vector<EnvelopeBox> sized = boxes;
    double bestStart = -1.0;
    for (float f : {0.1f, 0.2f, 0.5f, 1.0f, 2.0f})
        for (float s : {0.01f, 0.5f, 1.0f}) {
            std::vector<EnvelopeBox> trial = sized;
            for (EnvelopeBox& b : trial) {
                b.falloff = f;
                b.strength = s;
            }
            const double e = envelopeError(trial, problem, squared);
            if (bestStart < 0.0 || e < bestStart) {
                bestStart = e;
                boxes = trial;
            }
        }
    Fitter fit(boxes, problem, squared);
    return descend(fit, boxes, sized, rounds, true);
}

double refineEnvelopes(std::vector<EnvelopeBox>& boxes, const EnvelopeProblem& problem,
                       bool squared, int rounds, const std::vector<EnvelopeBox>& sized) {
    Fitter fit(boxes, problem, squared);
    return descend(fit, boxes, sized, rounds, false);
}

} // namespace tendral
