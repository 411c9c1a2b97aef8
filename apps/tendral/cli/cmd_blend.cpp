/*
 * Runs the blend command from its arguments to a written OBJ file. The settings are checked first,
 * then the plug-ins are loaded and the input becomes scene nodes, either through the OBJ reader
 * here or through the general importer. Each node gets its own modifier, is evaluated at frame 0
 * and is collected as a mesh, and the file is written only when all of them have succeeded.
 * Failures are thrown as AppError, so success is the only way to a return value.
 */
#include "cmd_blend.h"

#include "commands.h"
#include "framerange.h"
#include "importer.h"
#include "objfile.h"
#include "outputs.h"
#include "progress.h"

#include "host/plugins.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unistd.h>

namespace tendral {

namespace {

// The block's parameters, by index, as the modifier publishes them.
using namespace blendcontract;
// applyBlend compares the loaded modifier's block with this count before it sets parameters by
// index.
constexpr int PB_COUNT = BLEND_PARAM_COUNT;
// The rollup's spinner takes Tension from 0 to 100; the command takes what a person can set.
constexpr double TENSION_MAX = 100.0;

const CommandSyntax BLEND_SYNTAX{
    "blend",
    "INPUT",
    "Smooths the meshes of INPUT (an OBJ file, or any asset the importer reads) with the Blend\n"
    "modifier and writes them to an OBJ file.",
    {{"--tension", "T",
      "passes of smoothing, 0 to 100 (required): the whole part at full "
      "strength, the fraction as one more pass"},
     {"--method", "concave|average",
      "concave: only dents and creases fill (default); average: every vertex moves toward its "
      "neighbours"},
     {"--freeze-boundary", "", "the open border of the mesh keeps its place"},
     {"--flip", "", "smooth as if the faces were turned inside out"},
     {"--out", "FILE", "output OBJ file (default blend-out.obj)"}},
    "An OBJ input keeps its vertex and face order, so the output matches it line for line\n"
    "(faces of more than three corners come out as triangles). Other assets are written in\n"
    "world space, as they stand at frame 0.\n"};

bool hasObjExtension(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    // Lower-casing lets "PART.OBJ" count as an OBJ file. The parameter is an unsigned char because
    // std::tolower is undefined for negative values, which a plain char may hold for non-ASCII
    // bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".obj";
}

// The meshes of an OBJ file as nodes, vertices and faces in the file's order.
std::vector<INode*> importObj(Interface& ip, const std::string& path) {
    std::vector<ObjMesh> meshes;
    std::string why;
    if (!readObj(path, meshes, why)) throw AppError(why);
    std::vector<INode*> nodes;
    for (const ObjMesh& m : meshes) {
        // Meshes without vertices make no node; if none is left, runBlend reports that the input
        // holds no mesh.
        if (m.verts.empty()) continue;
        TriObject* tri = CreateNewTriObject();
        Mesh& mesh = tri->GetMesh();
        mesh.setNumVerts(int(m.verts.size()));
        mesh.setNumFaces(int(m.faces.size()));
        for (size_t i = 0; i < m.verts.size(); ++i) mesh.setVert(int(i), m.verts[i]);
        for (size_t f = 0; f < m.faces.size(); ++f)
            mesh.faces[f].setVerts(m.faces[f][0], m.faces[f][1], m.faces[f][2]);
        INode* node = ip.CreateObjectNode(tri);
        if (!m.name.empty()) {
            // A copy, because MakeNameUnique changes its argument: two groups of the same name
            // must end up as differently named nodes. A mesh without a name keeps whatever the
            // host gave its node.
            TSTR name = m.name;
            ip.MakeNameUnique(name);
            node->SetName(name.c_str());
        }
        nodes.push_back(node);
    }
    return nodes;
}

// One wording of the settings for the progress line, the OBJ file's heading and the closing
// message. %g drops needless zeros, so 3 reads "3" and 2.5 reads "2.5".
std::string describe(const BlendSettings& s) {
    char t[32];
    std::snprintf(t, sizeof t, "%g", double(s.tension));
    std::string text = std::string("tension ") + t + ", " +
                       (s.concaveOnly ? "concave zones only" : "neighbour averaging");
    if (s.freezeBoundary) text += ", boundary frozen";
    if (s.flipNormals) text += ", normals flipped";
    return text;
}

} // namespace

Modifier* applyBlend(Interface& ip, INode* node, const BlendSettings& s) {
    auto* mod = static_cast<Modifier*>(ip.CreateInstance(OSM_CLASS_ID, BLEND_CLASS_ID));
    if (!mod)
        throw AppError("the Blend modifier (blend.dlm) is not in the plug-in folder '" +
                       pluginFolder() + "'");
    // The reference count is tested before the first reference is asked for, and the dynamic_cast
    // turns a reference of another kind into null, so both end in the error below.
    auto* pb = mod->NumRefs() > 0 ? dynamic_cast<IParamBlock*>(mod->GetReference(0)) : nullptr;
    if (!pb || pb->NumParams() != PB_COUNT) {
        // The modifier is not on any node yet, so it has to be deleted here before throwing.
        mod->DeleteThis();
        throw AppError("the Blend modifier in '" + pluginFolder() +
                       "' has no parameter block of five parameters");
    }
    // Above the world-space stack, so that a skin's result is smoothed; a node without
    // world-space modifiers takes it on top of its object-space stack.
    ip.AddModifierAboveWSM(*node, *mod);
    // The values are set at the host's current time; runBlend moves that to 0 beforehand, the same
    // time at which it evaluates the nodes.
    const TimeValue t = ip.GetTime();
    pb->SetValue(PB_TENSION, t, s.tension);
    pb->SetValue(PB_CONCAVE_ONLY, t, s.concaveOnly ? 1 : 0);
    pb->SetValue(PB_FREEZE_BOUNDARY, t, s.freezeBoundary ? 1 : 0);
    pb->SetValue(PB_FLIP_NORMALS, t, s.flipNormals ? 1 : 0);
    pb->SetValue(PB_SELECTED_ONLY, t, s.selectedOnly ? 1 : 0);
    return mod;
}

const CommandSyntax& blendCommandSyntax() {
    return BLEND_SYNTAX;
}

// Expects the operand to be present already: operands[0] is read without a check.
int runBlend(const ParsedArgs& args) {
    const std::string input = args.operands[0];
    BlendSettings settings;
    if (!args.has("--tension")) throw AppError("missing --tension T");
    std::optional<double> tension = parseNumber(args.value("--tension"));
    if (!tension || *tension < 0.0 || *tension > TENSION_MAX)
        throw AppError("bad --tension '" + args.value("--tension") +
                       "': expected a number from 0 to 100");
    settings.tension = float(*tension);
    const std::string method = args.value("--method", "concave");
    if (method != "concave" && method != "average")
        throw AppError("bad --method '" + method + "': expected concave or average");
    settings.concaveOnly = method == "concave";
    settings.freezeBoundary = args.has("--freeze-boundary");
    settings.flipNormals = args.has("--flip");
    const std::string outPath = args.value("--out", "blend-out.obj");
    // Tested before the plug-ins are loaded, so a mistyped path fails at once.
    if (access(input.c_str(), F_OK) != 0) throw AppError("'" + input + "' does not exist");

    // Locals are destroyed in reverse order, so reset goes before loader, and loader before
    // progress, also when an exception leaves the function. Keep this order: whatever reset does
    // at its end happens while the loader still exists.
    Progress progress;
    PluginLoader loader;
    SceneReset reset;
    loadPlugins(loader, progress);
    Interface& ip = *GetCOREInterface();
    ip.SetTime(0);

    progress.stage("reading " + input);
    std::vector<INode*> nodes;
    if (hasObjExtension(input)) {
        nodes = importObj(ip, input);
    } else {
        // The importer's warnings are passed on, and its meshes are reduced to their nodes so that
        // both kinds of input share the steps below.
        ImportedScene scene = importAsset(ip, input);
        warnAbout(scene);
        for (const ImportedMesh& m : scene.meshes) nodes.push_back(m.node);
    }
    if (nodes.empty()) throw AppError("'" + input + "' holds no mesh");

    progress.stage("applying \"Blend\" (" + describe(settings) + ")");
    for (INode* node : nodes) applyBlend(ip, node, settings);

    std::vector<ObjMesh> meshes;
    size_t vertices = 0;
    // Evaluation runs the node's modifiers. One mesh that fails ends the command before any output
    // is written, so there is never a file with only some of the meshes.
    for (INode* node : nodes) {
        ObjMesh m;
        std::string why;
        if (!evaluateWorldMesh(node, 0, m, why)) throw AppError(why);
        vertices += m.verts.size();
        meshes.push_back(std::move(m));
    }
    std::string why;
    const std::string text =
        objText(meshes, {"tendral blend: " + input, "Blend: " + describe(settings)});
    if (!writeFileAtomically(outPath, text, why)) throw AppError(why);
    std::printf("tendral blend: %zu vertices of %zu mesh%s smoothed (%s), written to %s\n",
                vertices, meshes.size(), meshes.size() == 1 ? "" : "es", describe(settings).c_str(),
                outPath.c_str());
    return 0;
}

} // namespace tendral
