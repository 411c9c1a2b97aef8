// The skin's envelope rule evaluated for candidate settings, and a coordinate descent over them.
// Raw influences are kept per vertex and box, so a change to one box recomputes one column.
#include "envelopefit.h"

#include <algorithm>
#include <cmath>
#include <map>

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

// Mismatch of one vertex given its raw influences on every box.
double vertexMismatch(const std::vector<EnvelopeBox>& boxes, const double* raw,
                      const EnvelopeVertex& v) {
    double sum = 0.0;
    for (size_t k = 0; k < boxes.size(); ++k) sum += raw[k];
    // Without any influence the skin leaves the vertex alone: all of it is wrong.
    if (sum <= 1e-12) return 1.0;
    double wrong = 0.0; // half of sum |pred - target| = 1 - sum min(pred, target)
    double agree = 0.0;
    for (const auto& [carrier, w] : v.target) {
        double pred = 0.0;
        for (size_t k = 0; k < boxes.size(); ++k)
            if (boxes[k].carrier == carrier) pred += raw[k];
        agree += std::min(pred / sum, double(w));
    }
    wrong = 1.0 - agree;
    return std::max(wrong, 0.0);
}

class Fitter {
public:
    Fitter(std::vector<EnvelopeBox>& b, const std::vector<EnvelopeVertex>& v)
        : boxes(b), vertices(v), nb(b.size()), raw(v.size() * b.size()) {
        for (size_t k = 0; k < nb; ++k) column(k);
    }
    void column(size_t k) {
        const Prepared p = prepare(boxes[k]);
        for (size_t v = 0; v < vertices.size(); ++v) raw[v * nb + k] = influence(p, vertices[v].p);
    }
    double score() const {
        if (vertices.empty()) return 0.0;
        double s = 0.0;
        for (size_t v = 0; v < vertices.size(); ++v)
            s += vertexMismatch(boxes, &raw[v * nb], vertices[v]);
        return s / double(vertices.size());
    }
    // Tries each value of one setting of box k; keeps the best. Returns the score.
    template <class Set>
    double tryValues(size_t k, double current, const std::vector<float>& values, Set set) {
        const EnvelopeBox kept = boxes[k];
        std::vector<double> keptColumn(vertices.size());
        for (size_t v = 0; v < vertices.size(); ++v) keptColumn[v] = raw[v * nb + k];
        EnvelopeBox best = kept;
        double bestScore = current;
        for (float value : values) {
            boxes[k] = kept;
            if (!set(boxes[k], value)) continue;
            column(k);
            const double s = score();
            if (s < bestScore - 1e-9) {
                bestScore = s;
                best = boxes[k];
            }
        }
        boxes[k] = best;
        if (bestScore < current - 1e-9)
            column(k);
        else
            for (size_t v = 0; v < vertices.size(); ++v) raw[v * nb + k] = keptColumn[v];
        return bestScore;
    }

    std::vector<EnvelopeBox>& boxes;
    const std::vector<EnvelopeVertex>& vertices;
    size_t nb;
    std::vector<double> raw; // per vertex, per box
};

} // namespace

std::vector<double> envelopeWeights(const std::vector<EnvelopeBox>& boxes, const Point3& p) {
    std::vector<double> w(boxes.size(), 0.0);
    double sum = 0.0;
    for (size_t k = 0; k < boxes.size(); ++k) sum += w[k] = influence(prepare(boxes[k]), p);
    for (double& x : w) x = sum > 1e-12 ? x / sum : 0.0;
    return w;
}

double envelopeMismatch(const std::vector<EnvelopeBox>& boxes,
                        const std::vector<EnvelopeVertex>& vertices) {
    std::vector<EnvelopeBox> copy = boxes;
    return Fitter(copy, vertices).score();
}

double fitEnvelopes(std::vector<EnvelopeBox>& boxes, const std::vector<EnvelopeVertex>& vertices,
                    int rounds) {
    Fitter fit(boxes, vertices);
    double score = fit.score();
    const std::vector<float> falloffs = {0.02f, 0.05f, 0.1f, 0.2f, 0.35f, 0.5f, 1.0f};
    const std::vector<float> strengths = {0.0f, 0.25f, 0.5f, 1.0f, 1.5f};
    const std::vector<float> scales = {0.6f, 0.8f, 0.9f, 1.1f, 1.25f, 1.6f};
    for (int r = 0; r < rounds; ++r) {
        const double before = score;
        for (size_t k = 0; k < boxes.size(); ++k) {
            score = fit.tryValues(k, score, falloffs, [](EnvelopeBox& b, float v) {
                b.falloff = v;
                return true;
            });
            score = fit.tryValues(k, score, strengths, [](EnvelopeBox& b, float v) {
                b.strength = v;
                return true;
            });
            score = fit.tryValues(k, score, scales, [](EnvelopeBox& b, float v) {
                b.width *= v;
                return true;
            });
            score = fit.tryValues(k, score, scales, [](EnvelopeBox& b, float v) {
                b.length *= v;
                return true;
            });
            score = fit.tryValues(k, score, scales, [](EnvelopeBox& b, float v) {
                b.height *= v;
                return true;
            });
        }
        if (score > before - 1e-6) break;
    }
    return score;
}

} // namespace tendral
