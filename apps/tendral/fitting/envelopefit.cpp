// The skin's envelope rule evaluated for candidate settings, and a coordinate descent over them.
// Raw influences are kept per vertex for the boxes that may weight it (its reach) and the error
// per vertex, so a change to one box recomputes only the vertices within its reach.
#include "envelopefit.h"

#include <algorithm>
#include <cmath>

namespace tendral {

namespace {

constexpr double CAP = 162754.791419004; // exp(12)

// A box ready to weigh points: world to its frame (centred, unit axes) and its envelope.
struct Prepared {
    Matrix3 toFrame;
    double hx, hy, hz, margin, falloffDistance;
};

Prepared prepare(const EnvelopeBox& b) {
    Prepared p;
    Matrix3 frame = b.objectTM;
    frame.NoScale();
    frame.SetTrans(Point3(0.0f, 0.0f, b.height * 0.5f) * b.objectTM);
    p.toFrame = Inverse(frame);
    p.hx = std::max(double(b.width) * 0.5, 1e-8);
    p.hy = std::max(double(b.length) * 0.5, 1e-8);
    p.hz = std::max(double(b.height) * 0.5, 1e-8);
    const double diameter = 2.0 * std::max({p.hx, p.hy, p.hz});
    p.margin = 0.13 * std::max(double(b.strength), 0.0) * diameter;
    p.falloffDistance = std::max(std::max(double(b.falloff), 1e-6) * diameter, 1e-12);
    return p;
}

double influence(const Prepared& b, const Point3& world) {
    const Point3 q = world * b.toFrame;
    const double x = q.x, y = q.y, z = q.z;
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
// Each slot's carried places follow one another frame by frame, so a vertex's prediction reads
// only what its own boxes carry, in order.
struct Slots {
    std::vector<size_t> start; // per vertex, then one past the last slot
    std::vector<int> box;      // per slot
    std::vector<std::vector<std::pair<size_t, size_t>>> ofBox; // per box: (vertex, slot)
    std::vector<Point3> carried; // per slot, per frame: where the slot's box carries the vertex
    Slots(const EnvelopeProblem& p, const std::vector<EnvelopeBox>& boxModel)
        : ofBox(boxModel.size()) {
        const size_t boxes = boxModel.size();
        const size_t nv = p.bind.size();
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
        carried.reserve(box.size() * size_t(p.frames));
        for (size_t v = 0; v < nv; ++v)
            for (size_t s = start[v]; s < start[v + 1]; ++s) {
                ofBox[size_t(box[s])].push_back({v, s});
                for (int f = 0; f < p.frames; ++f)
                    carried.push_back(p.carriedAt(v, boxModel[size_t(box[s])].carrier, f));
            }
    }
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
        const Point3* p = &slots.carried[(s0 + i) * frames];
        for (size_t f = 0; f < frames; ++f) {
            at[3 * f] += w[i] * p[f].x;
            at[3 * f + 1] += w[i] * p[f].y;
            at[3 * f + 2] += w[i] * p[f].z;
        }
    }
    for (size_t f = 0; f < frames; ++f)
        visit(int(f), Point3(float(at[3 * f]), float(at[3 * f + 1]), float(at[3 * f + 2])), false);
}

// Keeps per vertex the sum of its influences and, per frame, the influences' sum of the places
// its boxes carry it to, so that trying another influence for one box costs one pass over the
// frames, whatever the number of boxes that reach the vertex.
class Fitter {
public:
    Fitter(std::vector<EnvelopeBox>& b, const EnvelopeProblem& p, bool square)
        : boxes(b), problem(p), squared(square), nb(b.size()), nv(p.bind.size()),
          frames(size_t(std::max(p.frames, 0))), slots(p, b), raw(slots.box.size()), sums(nv),
          places(nv * 3 * frames), error(nv) {
        for (size_t k = 0; k < nb; ++k) {
            const Prepared prepared = prepare(boxes[k]);
            for (const auto& [v, s] : slots.ofBox[k]) raw[s] = influence(prepared, problem.bind[v]);
        }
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
            const Prepared prepared = prepare(boxes[k]);
            double t = total;
            for (const auto& [v, s] : mine) {
                // A change far below the vertex's other influences moves it by nothing a float
                // shows.
                const double x = influence(prepared, problem.bind[v]);
                if (std::fabs(x - raw[s]) > 1e-9 * sums[v])
                    t += vertexError(v, s, x - raw[s]) - error[v];
            }
            if (t < bestTotal - 1e-12 * std::max(1.0, bestTotal)) {
                bestTotal = t;
                best = boxes[k];
            }
        }
        boxes[k] = best;
        if (bestTotal >= total) return;
        const Prepared prepared = prepare(best);
        for (const auto& [v, s] : mine) {
            const double x = influence(prepared, problem.bind[v]);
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
            const Point3* p = &slots.carried[s * frames];
            for (size_t f = 0; f < frames; ++f) {
                at[3 * f] += r * p[f].x;
                at[3 * f + 1] += r * p[f].y;
                at[3 * f + 2] += r * p[f].z;
            }
        }
        sums[v] = sum;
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
        const Point3* target = &problem.target[v * frames];
        const double inverse = 1.0 / sum;
        const Point3* p = delta != 0.0 ? &slots.carried[s * frames] : nullptr;
        for (size_t f = 0; f < frames; ++f) {
            double x = at[3 * f], y = at[3 * f + 1], z = at[3 * f + 2];
            if (p) {
                x += delta * p[f].x;
                y += delta * p[f].y;
                z += delta * p[f].z;
            }
            // As the skin does: the place in float.
            const double dx = double(float(x * inverse)) - target[f].x,
                         dy = double(float(y * inverse)) - target[f].y,
                         dz = double(float(z * inverse)) - target[f].z;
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
    std::vector<double> raw;    // per slot
    std::vector<double> sums;   // per vertex
    std::vector<double> places; // per vertex, per frame: x, y, z
    std::vector<double> error;  // per vertex, summed over frames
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
    for (int k : *reach) sum += w[size_t(k)] = influence(prepare(boxes[size_t(k)]), p);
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
    for (const EnvelopeBox& b : boxes) prepared.push_back(prepare(b));
    std::vector<double> out, scratch, places;
    out.reserve(problem.bind.size() * size_t(problem.frames));
    for (size_t v = 0; v < problem.bind.size(); ++v)
        predict(
            problem, slots, v,
            [&](size_t s) { return influence(prepared[size_t(slots.box[s])], problem.bind[v]); },
            scratch, places,
            [&](int f, const Point3& p, bool) {
                out.push_back(double(Length(p - problem.targetAt(v, f))));
            });
    return out;
}

double fitEnvelopes(std::vector<EnvelopeBox>& boxes, const EnvelopeProblem& problem, bool squared,
                    int rounds) {
    // Start from the best of a few settings shared by every box.
    const std::vector<EnvelopeBox> start = boxes;
    double bestStart = -1.0;
    for (float f : {0.1f, 0.2f, 0.5f, 1.0f, 2.0f})
        for (float s : {0.01f, 0.5f, 1.0f}) {
            std::vector<EnvelopeBox> trial = start;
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
    const std::vector<float> falloffs = {0.02f, 0.05f, 0.1f, 0.2f, 0.35f, 0.5f,
                                         0.75f, 1.0f,  1.5f, 2.0f, 3.0f};
    // The panel leaves a strength of 0 as it was: the least it sets is a hundredth.
    const std::vector<float> strengths = {0.01f, 0.25f, 0.5f, 1.0f, 1.5f};
    const std::vector<float> scales = {0.6f, 0.8f, 0.9f, 1.1f, 1.25f, 1.6f};
    // Then finer steps about the values reached.
    const std::vector<float> fine = {0.9f, 0.95f, 1.05f, 1.1f};
    const std::vector<float> nudges = {-0.2f, -0.1f, 0.1f, 0.2f};
    for (int r = 0; r < rounds; ++r) {
        const bool coarse = r < rounds / 2;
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
            // Sizes stay within a third and three times what the box started with: a box a person
            // sees should still look like the limb it moves.
            const EnvelopeBox& from = start[k];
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
        if (coarse && fit.score() > before * (1.0 - 1e-4))
            r = rounds / 2 - 1; // on to fine
        else if (!coarse && fit.score() > before * (1.0 - 1e-4))
            break;
    }
    return fit.score();
}

} // namespace tendral
