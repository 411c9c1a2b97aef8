// The skin's envelope rule evaluated for candidate settings, and a coordinate descent over them.
// Raw influences are kept per vertex and box and the error per vertex, so a change to one box
// recomputes one column and only the vertices that box reaches.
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

// Width 2, length 4 and height 10 give half sizes 1, 2 and 5 and a diameter of 10; strength 1 then
// makes the margin 1.3, and falloff 0.5 makes falloffDistance 5.
Prepared prepare(const EnvelopeBox& b) {
    Prepared p;
    Matrix3 frame = b.objectTM;
    // Scale is taken out so that lengths in the frame stay world lengths. The centre still goes
    // through the full objectTM, so a scale there moves the centre without resizing the ellipsoid.
    frame.NoScale();
    frame.SetTrans(Point3(0.0f, 0.0f, b.height * 0.5f) * b.objectTM);
    p.toFrame = Inverse(frame);
    // The floors keep the divisions in influence finite when a dimension is zero or negative.
    p.hx = std::max(double(b.width) * 0.5, 1e-8);
    p.hy = std::max(double(b.length) * 0.5, 1e-8);
    p.hz = std::max(double(b.height) * 0.5, 1e-8);
    const double diameter = 2.0 * std::max({p.hx, p.hy, p.hz});
    p.margin = 0.13 * std::max(double(b.strength), 0.0) * diameter;
    p.falloffDistance = std::max(std::max(double(b.falloff), 1e-6) * diameter, 1e-12);
    return p;
}

// On the ellipsoid n is 1, so len / n is its radius along the ray. With half sizes 1, 2, 5, margin
// 1.3 and falloffDistance 5, a point 3 along x has n = 3, radius 1, d = 0.7 and e = 0.434: an
// influence of about 0.65.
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
    // The exact 0 lets tryValues skip vertices that are out of reach both before and after a
    // change.
    if (e >= 12.0) return 0.0;
    if (e <= -12.0) return CAP;
    return std::exp(-e);
}

// Keeps raw, error and total in step with the boxes it refers to. Boxes changed from outside while
// a Fitter lives would leave all three stale, so changes go through tryValues. Both referenced
// objects must outlive it.
class Fitter {
public:
    // nb and nv are declared before raw and error, so they are set by the time those are sized.
    // Each box's carrier must be a valid index into shares.
    Fitter(std::vector<EnvelopeBox>& b, const EnvelopeProblem& p, bool square)
        : boxes(b), problem(p), squared(square), nb(b.size()), nv(p.bind.size()), raw(nv * nb),
          error(nv), shares(size_t(std::max(p.carriers, 1))) {
        // Row v starts at raw[v * nb]: with 3 boxes, box 1 of vertex 2 is raw[7]. Every column
        // must be filled before the first vertexError, which sums a whole row.
        for (size_t k = 0; k < nb; ++k) column(k, raw.data(), nb);
        total = 0.0;
        for (size_t v = 0; v < nv; ++v) total += error[v] = vertexError(v, raw.data() + v * nb);
    }
    double score() const { return nv ? total / double(nv * size_t(problem.frames)) : 0.0; }

    // Tries each value of one setting of box k; keeps the best.
    template <class Set> void tryValues(size_t k, const std::vector<float>& values, Set set) {
        // Each value is applied to this copy, so factors do not compound: width 10 with 0.6 and
        // 0.8 tries 6 and 8. A set function must leave the carrier alone, since vertices with
        // unchanged influence keep their old error.
        const EnvelopeBox kept = boxes[k];
        EnvelopeBox best = kept;
        double bestTotal = total;
        std::vector<double> newColumn(nv), row(nb);
        for (float value : values) {
            boxes[k] = kept;
            set(boxes[k], value);
            column(k, newColumn.data(), 1, k);
            double t = total;
            for (size_t v = 0; v < nv; ++v) {
                if (newColumn[v] == raw[v * nb + k]) continue;
                std::copy(raw.data() + v * nb, raw.data() + (v + 1) * nb, row.begin());
                row[k] = newColumn[v];
                t += vertexError(v, row.data()) - error[v];
            }
            // The gain must exceed the rounding noise of the running sums, or equal settings could
            // replace each other.
            if (t < bestTotal - 1e-12 * std::max(1.0, bestTotal)) {
                bestTotal = t;
                best = boxes[k];
            }
        }
        boxes[k] = best;
        if (bestTotal < total) {
            // newColumn holds the last value tried, not the best one, so it is computed again from
            // the box just restored.
            column(k, newColumn.data(), 1, k);
            for (size_t v = 0; v < nv; ++v) {
                if (newColumn[v] == raw[v * nb + k]) continue;
                raw[v * nb + k] = newColumn[v];
                const double e = vertexError(v, raw.data() + v * nb);
                total += e - error[v];
                error[v] = e;
            }
        }
    }

private:
    // Box k's raw influences into out[v * stride] (out offset by k when writing a whole table).
    void column(size_t k, double* out, size_t stride, size_t only = size_t(-1)) {
        const Prepared p = prepare(boxes[k]);
        const size_t offset = only == size_t(-1) ? k : 0;
        for (size_t v = 0; v < nv; ++v) out[v * stride + offset] = influence(p, problem.bind[v]);
    }
    double vertexError(size_t v, const double* rawRow) {
        double sum = 0.0;
        for (size_t k = 0; k < nb; ++k) sum += rawRow[k];
        double e = 0.0;
        // A nonzero influence is above exp(-12), about 6e-6, so this holds just when no box
        // reaches the vertex.
        if (sum <= 1e-12) { // the skin leaves the vertex where it was bound
            for (int f = 0; f < problem.frames; ++f) {
                const Point3 d = problem.bind[v] - problem.targetAt(v, f);
                // The penalty is added before squaring: distance 2 with unreached 3 counts as 5,
                // or 25 when squared.
                const double far = std::sqrt(double(DotProd(d, d))) + problem.unreached;
                e += measure(far * far);
            }
            return e;
        }
        std::fill(shares.begin(), shares.end(), 0.0);
        // Boxes on one carrier pool their weight: influences 1 and 3 on one carrier and 4 on
        // another give shares of 0.5 each.
        for (size_t k = 0; k < nb; ++k) shares[size_t(boxes[k].carrier)] += rawRow[k] / sum;
        for (int f = 0; f < problem.frames; ++f) {
            double x = 0.0, y = 0.0, z = 0.0;
            for (int c = 0; c < problem.carriers; ++c) {
                const double w = shares[size_t(c)];
                if (w == 0.0) continue;
                const Point3& p = problem.carriedAt(v, c, f);
                x += w * p.x;
                y += w * p.y;
                z += w * p.z;
            }
            const Point3& t = problem.targetAt(v, f);
            e += measure((x - t.x) * (x - t.x) + (y - t.y) * (y - t.y) + (z - t.z) * (z - t.z));
        }
        return e;
    }

    // Squaring punishes outliers: distances 1 and 3 cost the same as 2 and 2 when plain, but 10
    // against 8 when squared.
    double measure(double squaredDistance) const {
        return squared ? squaredDistance : std::sqrt(squaredDistance);
    }

    std::vector<EnvelopeBox>& boxes;
    const EnvelopeProblem& problem;
    bool squared;
    size_t nb, nv;
    std::vector<double> raw;   // per vertex, per box
    std::vector<double> error; // per vertex, summed over frames
    std::vector<double> shares;
    double total = 0.0;
};

} // namespace

std::vector<double> envelopeWeights(const std::vector<EnvelopeBox>& boxes, const Point3& p) {
    std::vector<double> w(boxes.size(), 0.0);
    double sum = 0.0;
    for (size_t k = 0; k < boxes.size(); ++k) sum += w[k] = influence(prepare(boxes[k]), p);
    for (double& x : w) x = sum > 1e-12 ? x / sum : 0.0;
    return w;
}

double envelopeError(const std::vector<EnvelopeBox>& boxes, const EnvelopeProblem& problem,
                     bool squared) {
    // Fitter needs boxes it may write to; its constructor alone computes the score.
    std::vector<EnvelopeBox> copy = boxes;
    return Fitter(copy, problem, squared).score();
}

std::vector<double> envelopeDistances(const std::vector<EnvelopeBox>& boxes,
                                      const EnvelopeProblem& problem) {
    // Distances run frame by frame within each vertex, so vertex v at frame f is entry v * frames
    // + f. Unlike the fit's error, they carry no unreached penalty.
    std::vector<double> out;
    for (size_t v = 0; v < problem.bind.size(); ++v) {
        const std::vector<double> w = envelopeWeights(boxes, problem.bind[v]);
        std::vector<double> shares(size_t(std::max(problem.carriers, 1)), 0.0);
        double sum = 0.0;
        for (size_t k = 0; k < boxes.size(); ++k) {
            shares[size_t(boxes[k].carrier)] += w[k];
            sum += w[k];
        }
        for (int f = 0; f < problem.frames; ++f) {
            Point3 p = problem.bind[v];
            if (sum > 0.0) {
                double x = 0.0, y = 0.0, z = 0.0;
                for (int c = 0; c < problem.carriers; ++c) {
                    const Point3& q = problem.carriedAt(v, c, f);
                    x += shares[size_t(c)] * q.x;
                    y += shares[size_t(c)] * q.y;
                    z += shares[size_t(c)] * q.z;
                }
                p = Point3(float(x), float(y), float(z));
            }
            out.push_back(double(Length(p - problem.targetAt(v, f))));
        }
    }
    return out;
}

double fitEnvelopes(std::vector<EnvelopeBox>& boxes, const EnvelopeProblem& problem, bool squared,
                    int rounds) {
    // Start from the best of a few settings shared by every box.
    const std::vector<EnvelopeBox> start = boxes;
    // Negative means no score yet, so the first trial is always taken and the caller's falloff and
    // strength are replaced; the sizes are kept.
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
        // With 8 rounds, 0 to 3 are coarse and 4 to 7 fine; a single round is fine only.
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
            fit.tryValues(k, s, [](EnvelopeBox& b, float v) { b.width *= v; });
            fit.tryValues(k, s, [](EnvelopeBox& b, float v) { b.length *= v; });
            fit.tryValues(k, s, [](EnvelopeBox& b, float v) { b.height *= v; });
        }
        // A round gaining no more than 0.01% ends its phase. In the coarse half r becomes rounds /
        // 2 - 1, which the loop's increment turns into the first fine round.
        if (coarse && fit.score() > before * (1.0 - 1e-4))
            r = rounds / 2 - 1; // on to fine
        else if (!coarse && fit.score() > before * (1.0 - 1e-4))
            break;
    }
    return fit.score();
}

} // namespace tendral
