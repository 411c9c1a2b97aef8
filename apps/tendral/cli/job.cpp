#include "job.h"

#include "assetskin.h"
#include "commands.h"
#include "gltfsteps.h"
#include "objfile.h"
#include "utilitysteps.h"
#include "workers.h"

#include "host/scenefile.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace tendral {

namespace {

// The export files of the k-th skinned mesh (from 0).
std::string exportName(const char* stem, const char* ext, size_t k) {
    return std::string(stem) + (k == 0 ? "" : "_" + std::to_string(k + 1)) + ext;
}

std::string frameName(int frame) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "frame_%04d.obj", frame);
    return buf;
}

std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

void writeText(OutputFolder& out, const std::string& name, const std::string& text) {
    std::string why;
    if (!writeFileAtomically(out.path(name), text, why)) throw AppError(why);
    out.completed(name);
}

void writeObjFile(OutputFolder& out, const std::string& name,
                  const std::vector<SkinTarget>& targets, TimeValue t, const std::string& comment) {
    std::vector<ObjMesh> meshes;
    for (const SkinTarget& target : targets) {
        ObjMesh m;
        std::string why;
        if (!evaluateWorldMesh(target.mesh, t, m, why)) throw AppError(why);
        meshes.push_back(std::move(m));
    }
    writeText(out, name, objText(meshes, {comment}));
}

// ---- The stages, in the order runJob calls them ---------------------------------------------

// Applies "Tendral 2 WSM" to every target and binds it; then Blend above each skin if asked.
void bindSkins(JobRun& run) {
    Job& job = run.job;
    const std::string reason = unavailableReason(pluginFolder());
    if (!reason.empty()) throw AppError(reason);
    run.progress.stage("applying \"Tendral 2 WSM\" and binding at frame " +
                       std::to_string(job.bindTime / GetTicksPerFrame()));
    for (SkinTarget& target : job.targets)
        target.bones = skinMesh(run.ip, target, job.bindTime, job.settings);
    if (job.blend) {
        run.progress.stage("applying \"Blend\" above the skin");
        run.ip.SetTime(job.bindTime);
        for (const SkinTarget& target : job.targets) applyBlend(run.ip, target.mesh, *job.blend);
    }
}

// --weights asset: the asset's weights as forced weights of every skin.
void forceWeights(JobRun& run) {
    Job& job = run.job;
    if (!job.assetWeights) return;
    run.progress.stage("forcing the asset's weights (whole percents) through the skin's property "
                       "interface");
    int vertices = 0, unheld = 0;
    for (const SkinTarget& target : job.targets) {
        const int m = job.asset ? job.asset->meshOf(target.mesh) : -1;
        if (m < 0) continue;
        const ForcedWeights f = forceAssetWeights(target.mesh, job.carriedBones, job.carriers,
                                                  job.asset->weights(size_t(m)), job.bindTime);
        vertices += f.vertices;
        unheld += f.unheld;
    }
    run.weightsLine = "weights: the asset's, forced in whole percents on " +
                      std::to_string(vertices) + " vertices";
    if (unheld > 0)
        run.weightsLine += " (" + std::to_string(unheld) +
                           " with a share on a joint no bone follows, given to their other joints)";
    run.weightsLine += "\n";
}

// A mesh bound to another file's skeleton must lie within the reach of its bones: refused when no
// vertex is, said when some are not.
void checkReach(JobRun& run) {
    const Job& job = run.job;
    if (!job.foreignMesh) return;
    for (const SkinTarget& target : job.targets) {
        int count = 0;
        const int unreached = unreachedVertices(target.mesh, count);
        const std::string name = target.mesh->GetName();
        if (unreached < 0) throw AppError("the skin of '" + name + "' gives no weights");
        if (unreached == count)
            throw AppError("'" + name + "' lies outside the reach of every bone of '" +
                           job.skeleton + "': place it on the skeleton in its bind pose");
        if (unreached > 0)
            std::fprintf(stderr,
                         "tendral: warning: %d of the %d vertices of '%s' lie outside the reach "
                         "of every bone: they stay in place\n",
                         unreached, count, name.c_str());
    }
}

// The fitted falloff and strength of every bone, through each skin's "Bones" rollup.
void setBoneEnvelopes(JobRun& run) {
    const Job& job = run.job;
    // Values given for every bone, or a skin data file's own, win.
    if (job.envelopes.empty() || job.settings.falloffPercent || job.settings.strength ||
        !job.settings.tndFile.empty())
        return;
    run.progress.stage("setting each bone's falloff and strength (\"Bones\", \"Apply\")");
    run.ip.SetTime(job.bindTime);
    for (const SkinTarget& target : job.targets)
        applyBoneEnvelopes(run.ip, target.mesh, job.envelopes);
}

// Each bone kept off the vertices outside its reach over the surface, as per-vertex exclusions.
void excludeOutOfReach(JobRun& run) {
    const Job& job = run.job;
    if (job.reaches.empty() || !job.settings.tndFile.empty()) return;
    run.progress.stage("excluding each bone from the vertices outside its reach over the surface");
    int excluded = 0;
    for (const Job::Reach& r : job.reaches)
        excluded += excludeOutsideReach(r.mesh, job.fitBoxes, r.boxes);
    run.weightsLine = "exclusions: " + std::to_string(excluded) +
                      " vertex-bone pairs outside the bone's reach over the surface\n";
}

// bind.obj: the skinned meshes at the bind time.
void writeBindPose(JobRun& run) {
    const Job& job = run.job;
    run.ip.SetTime(job.bindTime);
    writeObjFile(run.out, "bind.obj", job.targets, job.bindTime,
                 "tendral: bind pose at frame " +
                     std::to_string(job.bindTime / GetTicksPerFrame()));
}

// Frames k0 .. k1 - 1 of the job's range (k counts its frames from 0).
FrameRange shareOf(const FrameRange& frames, int k0, int k1) {
    return {frames.from + k0 * frames.step, frames.from + (k1 - 1) * frames.step, frames.step};
}

// Stillmesh's snapshot nodes of every target for the frames, one a frame.
void takeSnapshots(JobRun& run, const FrameRange& frames) {
    const std::string missing =
        utilityMissing(STILLMESH_CLASS_ID, "Stillmesh (stillmesh.dlu)", pluginFolder());
    if (!missing.empty()) throw AppError(missing);
    for (const SkinTarget& target : run.job.targets)
        run.snapshots.push_back(
            snapshotFrames(run.ip, target.mesh, frames.from, frames.to, frames.step));
}

// The snapshot nodes leave the scene.
void deleteSnapshots(JobRun& run) {
    for (const std::vector<INode*>& nodes : run.snapshots)
        for (INode* n : nodes) run.ip.DeleteNode(n, FALSE);
    run.snapshots.clear();
}

// frame_NNNN.obj for the frames: the snapshots of one frame, named after their meshes.
void writeFrames(JobRun& run, const FrameRange& frames, const std::function<void()>& written) {
    const Job& job = run.job;
    const int tpf = GetTicksPerFrame();
    for (int f = frames.from, k = 0; f <= frames.to; f += frames.step, ++k) {
        std::vector<ObjMesh> meshes;
        for (size_t i = 0; i < job.targets.size(); ++i) {
            ObjMesh m;
            std::string why;
            if (!evaluateWorldMesh(run.snapshots[i][size_t(k)], f * tpf, m, why))
                throw AppError(why);
            m.name = job.targets[i].mesh->GetName();
            meshes.push_back(std::move(m));
        }
        objText(run.frameText, meshes, {"tendral: frame " + std::to_string(f)});
        writeText(run.out, frameName(f), run.frameText);
        written();
    }
}

// Snapshots of this many frames at most are held at once (fewer when they hold more than
// CHUNK_VERTICES vertices together): each chunk is written and its snapshots deleted before the
// next, so that a run's memory stays flat in its number of frames, while one Stillmesh call
// still covers several frames of a small mesh.
constexpr int CHUNK_FRAMES = 32;
constexpr long CHUNK_VERTICES = 400000;

int framesPerChunk(const Job& job) {
    long vertices = 0;
    for (const SkinTarget& t : job.targets) {
        const ObjectState& os = t.mesh->EvalWorldState(job.bindTime);
        vertices += os.obj ? os.obj->NumPoints() : 0;
    }
    return int(std::clamp(CHUNK_VERTICES / std::max(vertices, 1L), 1L, long(CHUNK_FRAMES)));
}

// The frames, snapshotted and written chunk by chunk; the snapshots do not outlive their chunk.
void framesInChunks(JobRun& run, const FrameRange& frames, const std::function<void()>& written) {
    const int count = frames.count(), chunk = framesPerChunk(run.job);
    for (int k = 0; k < count; k += chunk) {
        const FrameRange part = shareOf(frames, k, std::min(count, k + chunk));
        takeSnapshots(run, part);
        writeFrames(run, part, written);
        deleteSnapshots(run);
    }
}

// The frames in this process: snapshots and frame files. --snapshot takes every snapshot first
// (the saved scene keeps them); otherwise they go chunk by chunk.
void framesHere(JobRun& run) {
    const Job& job = run.job;
    run.progress.stage("Stillmesh: snapshots of frames " + std::to_string(job.frames.from) +
                       " to " + std::to_string(job.frames.to));
    if (job.keepSnapshots) takeSnapshots(run, job.frames);
    run.progress.begin("writing frames", job.frames.count(), "frames");
    int done = 0;
    const auto advance = [&] { run.progress.advance(++done); };
    if (job.keepSnapshots)
        writeFrames(run, job.frames, advance);
    else
        framesInChunks(run, job.frames, advance);
    run.progress.end();
}

// The frames in `workers` forked processes, each snapshotting and writing a contiguous share
// of them with its own copy of the scene. Jiggle is a function of the time alone, so a share
// evaluated on its own gives the frames a single process gives. The files the workers wrote
// are the run's (removed again if it fails); a failed worker fails the run with its line.
void framesInWorkers(JobRun& run, int workers) {
    const Job& job = run.job;
    const int count = job.frames.count();
    // The animation range as the single process would leave it in the saved scene.
    coverFrames(run.ip, job.frames.from, job.frames.to);
    run.progress.stage("Stillmesh: snapshots of frames " + std::to_string(job.frames.from) +
                       " to " + std::to_string(job.frames.to) + " in " + std::to_string(workers) +
                       " worker processes");
    run.progress.begin("writing frames", count, "frames");
    const std::string failure = runWorkers(
        workers,
        [&](int i, const std::function<void()>& written) {
            const FrameRange share = shareOf(job.frames, int(int64_t(count) * i / workers),
                                             int(int64_t(count) * (i + 1) / workers));
            framesInChunks(run, share, written);
        },
        [&](int done) { run.progress.advance(done); });
    for (int f = job.frames.from; f <= job.frames.to; f += job.frames.step) {
        run.out.completed(frameName(f));
        if (!failure.empty()) std::remove(run.out.path(frameName(f) + ".partial").c_str());
    }
    if (!failure.empty()) throw AppError(failure);
    run.progress.end();
}

// The frames, in worker processes when the job asks for several and the saved scene does not
// need every snapshot (--snapshot keeps them in it).
void evaluateFrames(JobRun& run) {
    const Job& job = run.job;
    const int workers = std::min(job.jobs, job.frames.count());
    if (workers > 1 && !job.keepSnapshots && singleThreaded())
        framesInWorkers(run, workers);
    else
        framesHere(run);
}

// How far the frames are from the asset's own skinning at the same times: median, 95th
// percentile and max distance per mesh and over all, as shares of the diagonal of the bind
// pose's bounding box (all meshes together).
void measureAgainstAsset(JobRun& run) {
    const Job& job = run.job;
    if (!job.asset || !job.asset->weighted()) return;
    run.progress.stage("measuring the frames against the asset's own skinning");
    const int tpf = GetTicksPerFrame();
    std::vector<Point3> bind;
    for (const SkinTarget& target : job.targets) {
        ObjMesh m;
        std::string why;
        if (evaluateWorldMesh(target.mesh, job.bindTime, m, why))
            bind.insert(bind.end(), m.verts.begin(), m.verts.end());
    }
    const double diagonal = boxDiagonal(bind);
    DeviationSet all;
    std::string lines;
    for (size_t i = 0; i < job.targets.size(); ++i) {
        const int m = job.asset->meshOf(job.targets[i].mesh);
        if (m < 0) continue;
        DeviationSet set;
        bool matched = true;
        for (int f = job.frames.from, k = 0; f <= job.frames.to && matched;
             f += job.frames.step, ++k) {
            ObjMesh ours;
            std::string why;
            // The frame's snapshot, or (frames made in worker processes) the skinned mesh at
            // that time, which the snapshot copies.
            INode* frame =
                run.snapshots.empty() ? job.targets[i].mesh : run.snapshots[i][size_t(k)];
            if (!evaluateWorldMesh(frame, f * tpf, ours, why)) throw AppError(why);
            matched = set.add(ours.verts, job.asset->skinned(size_t(m), f * tpf));
        }
        const std::string name = job.targets[i].mesh->GetName();
        if (!matched) {
            lines += "  " + name + ": not measured (its vertices differ from the asset's)\n";
            continue;
        }
        const Deviation d = set.summary(diagonal);
        lines += "  " + name + ": median " + percentText(d.median) + ", 95th percentile " +
                 percentText(d.p95) + ", max " + percentText(d.max) + "\n";
        all.add(set);
    }
    if (all.count() == 0 && lines.empty()) return;
    const Deviation d = all.summary(diagonal);
    run.deviationLines = "against the asset's own skinning (distance as a share of the bind "
                         "pose's bounding-box diagonal, " +
                         number(diagonal) + "): median " + percentText(d.median) +
                         ", 95th percentile " + percentText(d.p95) + ", max " + percentText(d.max) +
                         "\n" + lines;
}

// skin.tnd, structure.txt and animation.txt of every target, through the panel's "Export".
void writeExports(JobRun& run) {
    Job& job = run.job;
    if (!job.exports) return;
    run.progress.stage("exporting skin.tnd, structure.txt and animation.txt");
    job.animation.from = job.frames.from;
    job.animation.to = job.frames.to;
    job.animation.step = job.frames.step;
    for (size_t k = 0; k < job.targets.size(); ++k) {
        INode* mesh = job.targets[k].mesh;
        const struct {
            SkinExport what;
            std::string name;
            const char* says;
        } files[] = {{SkinExport::TND_FILE, exportName("skin", ".tnd", k), "skin data"},
                     {SkinExport::STRUCTURE, exportName("structure", ".txt", k), "structure"},
                     {SkinExport::ANIMATION, exportName("animation", ".txt", k), "animation"}};
        for (const auto& f : files) {
            exportSkin(run.ip, mesh, f.what, run.out.path(f.name), job.animation);
            run.out.completed(f.name);
            run.outputLines += std::string(f.says) + " of " + mesh->GetName() + ": " + f.name;
            if (f.what == SkinExport::ANIMATION) run.outputLines += " (" + job.animationName + ")";
            run.outputLines += "\n";
        }
    }
}

// scene.tdscene: the scene as the host saves it.
void saveScene(JobRun& run) {
    run.progress.stage("saving the scene");
    const std::string sceneName = "scene.tdscene";
    SceneFileResult saved = SaveSceneFile(&run.ip, run.out.path(sceneName));
    if (!saved)
        throw AppError("cannot save the scene to '" + run.out.path(sceneName) +
                       "': " + saved.error);
    run.out.completed(sceneName);
    for (const std::string& w : saved.warnings)
        std::fprintf(stderr, "tendral: warning: %s\n", w.c_str());
}

// influence-*.png: the influence viewer's pictures, when --influence asks for them.
void writeInfluencePictures(JobRun& run) {
    const Job& job = run.job;
    if (job.influence.empty()) return;
    run.progress.stage("influence viewer: " + influenceFileName(job.influence));
    std::vector<INode*> meshes;
    for (const SkinTarget& t : job.targets) meshes.push_back(t.mesh);
    run.ip.SetTime(job.bindTime);
    for (const std::string& name :
         writeInfluenceImages(run.ip, meshes, job.influence, job.influenceView,
                              [&](const std::string& n) { return run.out.path(n); })) {
        run.out.completed(name);
        run.outputLines += "influence: " + name + "\n";
    }
}

// skinned.glb: the skinned meshes, their skins and the bones' motion at the frames. Last before
// the report: "Bones Limit", which it may apply, must not reach the frames, the exports, the
// saved scene or the pictures.
void writeGltf(JobRun& run) {
    const Job& job = run.job;
    if (job.gltfName.empty()) return;
    run.progress.stage("writing " + job.gltfName);
    const GltfSummary g =
        writeSkinnedGltf(run.ip, job.targets, job.bindTime, job.frames, run.out.path(job.gltfName));
    run.out.completed(job.gltfName);
    run.outputLines += gltfReportLines(job.gltfName, g);
}

// The settings part of the report: where the bones came from and what was set on them.
std::string settingsLines(const Job& job) {
    std::string s;
    if (!job.settings.tndFile.empty()) s += "bones from: " + job.settings.tndFile + "\n";
    if (job.settings.falloffPercent)
        s += "falloff, %: " + number(*job.settings.falloffPercent) + " (every bone)\n";
    if (job.settings.strength)
        s += "strength: " + number(*job.settings.strength) + " (every bone)\n";
    s += std::string("inertia: ") + (job.settings.inertia ? "on" : "off") +
         ", oscillation: " + (job.settings.oscillation ? "on" : "off") + "\n";
    if (job.blend) s += "blend: tension " + number(job.blend->tension) + " above the skin\n";
    return s;
}

// report.txt, last: its presence says the run is complete. The folder is kept from here on.
void writeReport(JobRun& run) {
    const Job& job = run.job;
    int vertices = 0, bones = 0;
    std::string meshLines, boneNames;
    std::vector<INode*> listed; // meshes of one skeleton share their bones: each is listed once
    for (const SkinTarget& t : job.targets) {
        const ObjectState& os = t.mesh->EvalWorldState(job.bindTime);
        int nv = os.obj ? os.obj->NumPoints() : 0;
        vertices += nv;
        meshLines += std::string("  ") + t.mesh->GetName() + ": " + std::to_string(nv) +
                     " vertices, " + std::to_string(t.bones.size()) + " bones\n";
        for (INode* b : t.bones) {
            if (std::find(listed.begin(), listed.end(), b) != listed.end()) continue;
            listed.push_back(b);
            ++bones;
            boneNames += (boneNames.empty() ? "" : ", ") + std::string(b->GetName());
        }
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - run.started).count();
    std::string report = "tendral " + job.command + "\n";
    report += "input: " + job.input + "\n";
    report += "meshes: " + std::to_string(job.targets.size()) + "\n" + meshLines;
    report += "bones: " + std::to_string(bones) + " (" + boneNames + ")\n";
    report += "vertices: " + std::to_string(vertices) + "\n";
    report += "frames: " + std::to_string(job.frames.from) + " to " +
              std::to_string(job.frames.to) + " step " + std::to_string(job.frames.step) + " (" +
              std::to_string(job.frames.count()) + " frames)\n";
    const std::string bindFrame = "frame " + std::to_string(job.bindTime / GetTicksPerFrame());
    report +=
        "bind pose: " + (job.bindPose.empty() ? bindFrame : job.bindPose + ", at " + bindFrame) +
        (job.objFrames ? " (bind.obj)" : "") + "\n";
    if (!job.objFrames) report += "frames format: none (no OBJ frames, exports or scene file)\n";
    report += settingsLines(job);
    if (!job.skeleton.empty()) report += "skeleton: " + job.skeleton + "\n";
    report += job.fitLine;
    report += run.weightsLine;
    report += run.deviationLines;
    report += run.outputLines;
    report += "time taken: " + seconds(took) + "\n";
    writeText(run.out, "report.txt", report);
    run.out.keep();
    std::printf("tendral %s: %d frames of %d vertices written to %s (report: %s)\n",
                job.command.c_str(), job.frames.count(), vertices, run.out.dir().c_str(),
                run.out.path("report.txt").c_str());
}

} // namespace

void runJob(Interface& ip, Job& job, OutputFolder& out, Progress& progress,
            std::chrono::steady_clock::time_point started) {
    JobRun run{ip, job, out, progress, started, {}, {}, {}, {}, {}};
    bindSkins(run);
    setBoneEnvelopes(run);
    excludeOutOfReach(run);
    forceWeights(run);
    checkReach(run);
    if (job.objFrames) {
        writeBindPose(run);
        evaluateFrames(run);
        measureAgainstAsset(run);
        writeExports(run);
        saveScene(run);
    }
    writeInfluencePictures(run);
    writeGltf(run);
    writeReport(run);
}

} // namespace tendral
