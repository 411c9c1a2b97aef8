// Asset import: assimp reads the file; the scene is then rebuilt in the host node by node,
// parents first, so that every node's world transform can be set from its parent's.
#include "importer.h"

#include "apperror.h"
#include "gltfcheck.h"
#include "referenceskin.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace tendral {

namespace {

// assimp's matrices act on column vectors; the host's on row vectors: rows are columns.
Matrix3 toHost(const aiMatrix4x4& m) {
    Matrix3 r(Point3(m.a1, m.b1, m.c1), Point3(m.a2, m.b2, m.c2), Point3(m.a3, m.b3, m.c3),
              Point3(m.a4, m.b4, m.c4));
    r.ValidateFlags();
    return r;
}

std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool isIdentity(const aiMatrix4x4& m) {
    return m.IsIdentity();
}

// World transform of an assimp node in the rest pose.
aiMatrix4x4 globalTransform(const aiNode* n) {
    aiMatrix4x4 m = n->mTransformation;
    for (const aiNode* p = n->mParent; p; p = p->mParent) m = p->mTransformation * m;
    return m;
}

bool hasExtension(const std::string& path, std::initializer_list<const char*> exts) {
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* e : exts)
        if (ext == e) return true;
    return false;
}

// Keys of one node sampled at every key time of its channel.
struct Sampler {
    const aiNodeAnim* ch;
    aiVector3D restScale, restPos;
    aiQuaternion restRot;

    aiMatrix4x4 local(double time) const {
        aiVector3D s = sampleVector(ch->mScalingKeys, ch->mNumScalingKeys, time, restScale);
        aiVector3D p = sampleVector(ch->mPositionKeys, ch->mNumPositionKeys, time, restPos);
        return aiMatrix4x4(
            s, sampleRotation(ch->mRotationKeys, ch->mNumRotationKeys, time, restRot), p);
    }
};

// Sets a node's world transform at t as a key (animate mode on for the call).
void keyWorld(INode* node, TimeValue t, Matrix3 world) {
    bool wasAnimating = Animating() != 0;
    if (!wasAnimating) AnimateOn();
    node->SetNodeTM(t, world);
    if (!wasAnimating) AnimateOff();
}

Matrix3 parentWorld(INode* node, TimeValue t) {
    INode* p = node->GetParentNode();
    if (!p || p->IsRootNode()) return Matrix3();
    return p->GetNodeTM(t);
}

// The start of a long name, for a line that names it.
std::string nameStart(const std::string& name) {
    return name.size() <= 40 ? name : name.substr(0, 40) + "...";
}

// The host's name for a node of the asset: control characters (which would break the text
// outputs' lines) written as \xNN, and a name longer than the skin data file holds cut, with a
// line saying so, leaving room for the number that keeps it unique.
TSTR hostName(const std::string& wanted, const char* fallback, std::vector<std::string>& warnings) {
    if (wanted.empty()) return fallback;
    std::string name = printableName(wanted);
    if (name.size() > LONGEST_NAME) {
        size_t cut = LONGEST_NAME - 8;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
        warnings.push_back("the name '" + nameStart(name) + "' has " +
                           std::to_string(wanted.size()) + " characters; it is cut to " +
                           std::to_string(cut) + " (a skin data file holds " +
                           std::to_string(LONGEST_NAME) + ")");
    }
    return name;
}

INode* makeNode(Interface& ip, Object* obj, const std::string& wanted, const char* fallback,
                std::vector<std::string>& warnings) {
    INode* node = ip.CreateObjectNode(obj);
    TSTR name = hostName(wanted, fallback, warnings);
    if (ip.GetINodeByName(name.c_str()) && ip.GetINodeByName(name.c_str()) != node)
        ip.MakeNameUnique(name);
    node->SetName(name.c_str());
    return node;
}

std::string shortNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// An animation whose keys run past its stated duration (some exporters give the duration as
// the last key's time minus one) gets the last key's time as its duration: the keys are fine,
// only the total is off.
void mendHarmlessQuirks(aiScene& as, std::vector<std::string>& warnings) {
    for (unsigned a = 0; a < as.mNumAnimations; ++a) {
        aiAnimation* anim = as.mAnimations[a];
        if (!anim) continue;
        double last = 0.0;
        for (unsigned c = 0; c < anim->mNumChannels; ++c) {
            const aiNodeAnim* ch = anim->mChannels[c];
            if (!ch) continue;
            auto lastOf = [&](auto* keys, unsigned n) {
                for (unsigned i = 0; keys && i < n; ++i)
                    if (std::isfinite(keys[i].mTime)) last = std::max(last, keys[i].mTime);
            };
            lastOf(ch->mPositionKeys, ch->mNumPositionKeys);
            lastOf(ch->mRotationKeys, ch->mNumRotationKeys);
            lastOf(ch->mScalingKeys, ch->mNumScalingKeys);
        }
        if (std::isfinite(anim->mDuration) && last > anim->mDuration) {
            std::string name = anim->mName.length ? anim->mName.C_Str() : std::to_string(a);
            warnings.push_back("animation '" + name + "': its keys run to " + shortNumber(last) +
                               " ticks, past its duration of " + shortNumber(anim->mDuration) +
                               "; the duration is taken as " + shortNumber(last));
            anim->mDuration = last;
        }
    }
}

// assimp keeps at most 1 023 characters of a name: it cuts a longer node name there, but
// leaves the bone and the animation channel that name the node with no name at all. When one
// node's name was cut, those are its; with more they cannot be told apart.
void mendCutNames(aiScene& as, const std::string& path, std::vector<std::string>& warnings) {
    std::vector<aiString*> nameless;
    for (unsigned k = 0; k < as.mNumMeshes; ++k)
        for (unsigned b = 0; b < as.mMeshes[k]->mNumBones; ++b)
            if (as.mMeshes[k]->mBones[b]->mName.length == 0)
                nameless.push_back(&as.mMeshes[k]->mBones[b]->mName);
    for (unsigned a = 0; a < as.mNumAnimations; ++a)
        for (unsigned c = 0; c < as.mAnimations[a]->mNumChannels; ++c)
            if (as.mAnimations[a]->mChannels[c]->mNodeName.length == 0)
                nameless.push_back(&as.mAnimations[a]->mChannels[c]->mNodeName);
    if (nameless.empty() || !as.mRootNode) return;
    std::vector<const aiNode*> cut, todo{as.mRootNode};
    while (!todo.empty()) {
        const aiNode* n = todo.back();
        todo.pop_back();
        if (n->mName.length + 1 >= MAXLEN) cut.push_back(n);
        for (unsigned c = 0; c < n->mNumChildren; ++c) todo.push_back(n->mChildren[c]);
    }
    if (cut.empty()) return;
    if (cut.size() > 1)
        throw AppError("'" + path + "' cannot be used: " + std::to_string(cut.size()) +
                       " node names are longer than the asset library's " +
                       std::to_string(MAXLEN - 1) +
                       " characters, and their joints or keys cannot be told apart");
    for (aiString* name : nameless) *name = cut[0]->mName;
    warnings.push_back("the name '" + nameStart(cut[0]->mName.C_Str()) +
                       "' is longer than the asset library's " + std::to_string(MAXLEN - 1) +
                       " characters; its joint and keys are matched by the part it keeps");
}

// What the steps of one import share: assimp's scene, its joints, and the host node made for
// each of its nodes.
struct AssetImport {
    AssetImport(Interface& host, const aiScene& read, ImportedScene& into, const std::string& path)
        : ip(host), as(read), scene(into), collada(hasExtension(path, {".dae"})),
          byName(read.mRootNode) {}

    Interface& ip;
    const aiScene& as;
    ImportedScene& scene;
    const bool collada;
    std::vector<const aiNode*> order; // pre-order
    std::set<const aiNode*> jointSet;
    std::map<const aiNode*, std::pair<const aiBone*, const aiNode*>> bindOf; // joint -> bone, mesh
    std::map<const aiNode*, INode*> hostOf;
    std::map<const aiNode*, size_t> meshIndexOf;
    std::set<std::string> partNames;
    // The node a bone or channel names, as namedJoint finds it.
    const JointNames byName;

    const aiNode* named(const aiString& name) const { return byName.find(name.C_Str()); }

    bool skinnedNode(const aiNode* n) const {
        for (unsigned k = 0; k < n->mNumMeshes; ++k)
            if (as.mMeshes[n->mMeshes[k]]->mNumBones > 0) return true;
        return false;
    }
};

// Joints: every node a bone names, then every node between two joints.
void findJoints(AssetImport& imp) {
    const aiScene& as = imp.as;
    std::vector<const aiNode*> stack{as.mRootNode};
    while (!stack.empty()) {
        const aiNode* n = stack.back();
        stack.pop_back();
        imp.order.push_back(n);
        for (unsigned i = n->mNumChildren; i-- > 0;) stack.push_back(n->mChildren[i]);
    }
    if (as.mNumMeshes == 0) {
        // A skeleton alone: its nodes are the joints, all but cameras and lights (and the root
        // assimp makes, an identity that nothing animates).
        std::set<std::string> notJoints, animated;
        for (unsigned c = 0; c < as.mNumCameras; ++c)
            notJoints.insert(as.mCameras[c]->mName.C_Str());
        for (unsigned l = 0; l < as.mNumLights; ++l) notJoints.insert(as.mLights[l]->mName.C_Str());
        for (unsigned c = 0; as.mNumAnimations > 0 && c < as.mAnimations[0]->mNumChannels; ++c)
            animated.insert(as.mAnimations[0]->mChannels[c]->mNodeName.C_Str());
        for (const aiNode* n : imp.order)
            if (!notJoints.count(n->mName.C_Str()) &&
                (n != as.mRootNode || !isIdentity(n->mTransformation) ||
                 animated.count(n->mName.C_Str())))
                imp.jointSet.insert(n);
        return;
    }
    for (const aiNode* n : imp.order)
        for (unsigned k = 0; k < n->mNumMeshes; ++k) {
            const aiMesh* m = as.mMeshes[n->mMeshes[k]];
            for (unsigned b = 0; b < m->mNumBones; ++b) {
                const aiNode* j = imp.named(m->mBones[b]->mName);
                if (!j) continue;
                imp.jointSet.insert(j);
                imp.bindOf.emplace(j, std::make_pair(m->mBones[b], n));
            }
        }
    for (const aiNode* j : std::vector<const aiNode*>(imp.jointSet.begin(), imp.jointSet.end())) {
        std::vector<const aiNode*> between;
        for (const aiNode* p = j->mParent; p; p = p->mParent) {
            if (imp.jointSet.count(p)) {
                imp.jointSet.insert(between.begin(), between.end());
                break;
            }
            between.push_back(p);
        }
    }
}

// Where a skinned mesh stands in the bind pose: where its node places it, the joints standing
// where their inverse bind matrices put them relative to it. glTF's skinned vertices ignore
// their node when drawn, but the node is where the mesh itself stands (the same mesh saved
// without its skin stands there), and the joints' bind pose relative to the mesh is all the
// skinning needs. Collada's are in the space of the scene's root (which carries assimp's
// change of up axis).
Matrix3 skinnedMeshWorld(const AssetImport& imp, const aiNode* n) {
    if (imp.collada) return toHost(imp.as.mRootNode->mTransformation);
    return toHost(globalTransform(n));
}

// The name of the k-th mesh of node n: its own, else its material's, else its node's (with
// its number after the first); unique among the parts of the scene.
std::string partName(AssetImport& imp, const aiNode* n, unsigned k) {
    const aiMesh* m = imp.as.mMeshes[n->mMeshes[k]];
    std::string name = m->mName.C_Str();
    if (name.empty() && m->mMaterialIndex < imp.as.mNumMaterials) {
        aiString material;
        if (imp.as.mMaterials[m->mMaterialIndex]->Get(AI_MATKEY_NAME, material) == AI_SUCCESS)
            name = material.C_Str();
        if (name == AI_DEFAULT_MATERIAL_NAME) name.clear();
    }
    if (name.empty()) name = n->mName.length ? n->mName.C_Str() : "Mesh";
    name = printableName(name); // it names an OBJ block and a glTF mesh
    std::string unique = name;
    for (int i = 2; !imp.partNames.insert(unique).second; ++i)
        unique = name + "_" + std::to_string(i);
    return unique;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// By the bytes alone: a file the asset names goes into the output only when it is an image.
std::string mimeTypeOf(const std::string& bytes) {
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return "image/png";
    if (bytes.compare(0, 3, "\xff\xd8\xff") == 0) return "image/jpeg";
    return "";
}

// The image of a material's texture: the asset's own (a glTF's "*N"), or the file at the path
// it names, beside the asset, or by its name alone in the asset's folder (the paths of the
// machine it was made on rarely hold). Empty when none is found or it is no PNG or JPEG.
void findImage(const AssetImport& imp, SurfaceMaterial& m) {
    if (m.texture.size() > 1 && m.texture[0] == '*') {
        const unsigned k = unsigned(std::atoi(m.texture.c_str() + 1));
        const aiTexture* t = k < imp.as.mNumTextures ? imp.as.mTextures[k] : nullptr;
        if (t && t->mHeight == 0)
            m.image.assign(reinterpret_cast<const char*>(t->pcData), t->mWidth);
    } else {
        std::string name = m.texture;
        std::replace(name.begin(), name.end(), '\\', '/');
        const std::string folder = folderOf(imp.scene.path);
        const std::string base = name.substr(name.find_last_of('/') + 1);
        for (const std::string& candidate : {name, folder + "/" + name, folder + "/" + base}) {
            struct stat st {};
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                m.image = fileBytes(candidate);
                break;
            }
        }
    }
    m.mimeType = mimeTypeOf(m.image);
    if (m.mimeType.empty()) m.image.clear();
}

// A material as glTF needs it: its name, base colour and base-colour texture. A material
// without a texture, in an asset with an image named after it beside it (character.b3d and
// character.png), takes that image.
SurfaceMaterial surfaceMaterial(AssetImport& imp, unsigned index) {
    SurfaceMaterial m;
    if (index >= imp.as.mNumMaterials) return m;
    const aiMaterial& am = *imp.as.mMaterials[index];
    aiString s;
    if (am.Get(AI_MATKEY_NAME, s) == AI_SUCCESS) m.name = s.C_Str();
    aiColor4D c;
    if (am.Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS ||
        am.Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS)
        m.baseColor = {c.r, c.g, c.b, c.a};
    if (am.GetTexture(aiTextureType_BASE_COLOR, 0, &s) == AI_SUCCESS ||
        am.GetTexture(aiTextureType_DIFFUSE, 0, &s) == AI_SUCCESS)
        m.texture = s.C_Str();
    if (m.texture.empty()) {
        const std::string& path = imp.scene.path;
        const size_t dot = path.find_last_of('.');
        if (dot != std::string::npos && dot > path.find_last_of('/') + 1) {
            const std::string beside = path.substr(0, dot) + ".png";
            if (access(beside.c_str(), R_OK) == 0) m.texture = beside;
        }
    }
    if (m.texture.empty()) return m;
    findImage(imp, m);
    const std::string missing = "texture '" + m.texture + "' of material '" + m.name +
                                "' not found: the glTF file names it without holding it";
    std::vector<std::string>& warnings = imp.scene.warnings;
    if (m.image.empty() && std::find(warnings.begin(), warnings.end(), missing) == warnings.end())
        warnings.push_back(missing);
    return m;
}

// Texture coordinates (every set), vertex colours and materials of the node's meshes, vertex
// for vertex with its host mesh.
std::shared_ptr<const MeshSurface> meshSurface(AssetImport& imp, const aiNode* n, int nv) {
    auto surface = std::make_shared<MeshSurface>();
    unsigned sets = 0;
    bool colored = false;
    for (unsigned k = 0; k < n->mNumMeshes; ++k) {
        const aiMesh* m = imp.as.mMeshes[n->mMeshes[k]];
        while (sets < AI_MAX_NUMBER_OF_TEXTURECOORDS && m->HasTextureCoords(sets)) ++sets;
        colored = colored || m->HasVertexColors(0);
    }
    surface->uvSets.assign(sets, std::vector<float>(size_t(nv) * 2, 0.0f));
    if (colored) surface->colors.assign(size_t(nv) * 4, 1.0f);
    for (unsigned k = 0, first = 0; k < n->mNumMeshes;
         first += imp.as.mMeshes[n->mMeshes[k]]->mNumVertices, ++k) {
        const aiMesh* m = imp.as.mMeshes[n->mMeshes[k]];
        for (unsigned v = 0; v < m->mNumVertices; ++v) {
            const size_t at = first + v;
            for (unsigned t = 0; t < sets && m->HasTextureCoords(t); ++t) {
                surface->uvSets[t][2 * at] = m->mTextureCoords[t][v].x;
                surface->uvSets[t][2 * at + 1] = 1.0f - m->mTextureCoords[t][v].y;
            }
            if (colored && m->HasVertexColors(0)) {
                const aiColor4D& c = m->mColors[0][v];
                for (int i = 0; i < 4; ++i) surface->colors[4 * at + size_t(i)] = (&c.r)[i];
            }
        }
        surface->materials.push_back(surfaceMaterial(imp, m->mMaterialIndex));
    }
    return surface;
}

// A mesh node: the triangles of all the node's meshes in one host mesh.
INode* makeMeshNode(AssetImport& imp, const aiNode* n) {
    TriObject* tri = CreateNewTriObject();
    Mesh& mesh = tri->GetMesh();
    int nv = 0, nf = 0;
    for (unsigned k = 0; k < n->mNumMeshes; ++k) {
        const aiMesh* m = imp.as.mMeshes[n->mMeshes[k]];
        nv += int(m->mNumVertices);
        for (unsigned f = 0; f < m->mNumFaces; ++f) nf += m->mFaces[f].mNumIndices == 3;
    }
    mesh.setNumVerts(nv);
    mesh.setNumFaces(nf);
    int vi = 0, fi = 0;
    for (unsigned k = 0; k < n->mNumMeshes; ++k) {
        const aiMesh* m = imp.as.mMeshes[n->mMeshes[k]];
        const int base = vi;
        for (unsigned v = 0; v < m->mNumVertices; ++v, ++vi) {
            const aiVector3D& p = m->mVertices[v];
            mesh.setVert(vi, p.x, p.y, p.z);
        }
        for (unsigned f = 0; f < m->mNumFaces; ++f) {
            const aiFace& face = m->mFaces[f];
            if (face.mNumIndices != 3) continue;
            Face& hf = mesh.faces[fi++];
            hf.setVerts(base + int(face.mIndices[0]), base + int(face.mIndices[1]),
                        base + int(face.mIndices[2]));
            hf.setMatID(MtlID(m->mMaterialIndex));
            hf.setSmGroup(1);
            hf.setEdgeVisFlags(1, 1, 1);
        }
    }
    mesh.InvalidateGeomCache();
    INode* node = makeNode(imp.ip, tri, n->mName.C_Str(), "Mesh", imp.scene.warnings);
    ImportedMesh im;
    im.node = node;
    im.name = node->GetName();
    im.vertexCount = nv;
    im.faceCount = nf;
    for (unsigned k = 0, first = 0; k < n->mNumMeshes; ++k) {
        const aiMesh* m = imp.as.mMeshes[n->mMeshes[k]];
        im.parts.push_back({partName(imp, n, k), int(first), int(m->mNumVertices)});
        first += m->mNumVertices;
    }
    im.surface = meshSurface(imp, n, nv);
    imp.meshIndexOf[n] = imp.scene.meshes.size();
    imp.scene.meshes.push_back(im);
    return node;
}

// An OBJ file's meshes as readObj reads them (assimp copies every corner into a vertex of its
// own, which loses the file's vertices): one mesh node each, named after its "o" or "g" line.
void importObjMeshes(AssetImport& imp, const std::string& path) {
    std::vector<ObjMesh> meshes;
    std::string why;
    if (!readObj(path, meshes, why)) throw AppError(why);
    for (const ObjMesh& m : meshes) {
        TriObject* tri = CreateNewTriObject();
        Mesh& mesh = tri->GetMesh();
        mesh.setNumVerts(int(m.verts.size()));
        mesh.setNumFaces(int(m.faces.size()));
        for (size_t v = 0; v < m.verts.size(); ++v) mesh.setVert(int(v), m.verts[v]);
        for (size_t f = 0; f < m.faces.size(); ++f) {
            Face& hf = mesh.faces[f];
            hf.setVerts(m.faces[f][0], m.faces[f][1], m.faces[f][2]);
            hf.setSmGroup(1);
            hf.setEdgeVisFlags(1, 1, 1);
        }
        mesh.InvalidateGeomCache();
        ImportedMesh im;
        im.node = makeNode(imp.ip, tri, m.name, "Mesh", imp.scene.warnings);
        im.name = im.node->GetName();
        im.vertexCount = int(m.verts.size());
        im.faceCount = int(m.faces.size());
        im.parts.push_back({im.name, 0, im.vertexCount});
        imp.scene.nodes.push_back(im.node);
        imp.scene.meshes.push_back(im);
    }
}

// The joint of a node without meshes, with its parent joint and its inverse bind matrix.
void addJoint(AssetImport& imp, const aiNode* n, INode* node) {
    ImportedScene& scene = imp.scene;
    ImportedJoint j;
    j.node = node;
    j.name = node->GetName();
    j.sourceName = n->mName.C_Str();
    j.restLocal = toHost(n->mTransformation);
    for (const aiNode* p = n->mParent; p; p = p->mParent)
        if (imp.hostOf.count(p)) {
            j.parent = scene.jointIndex(imp.hostOf[p]);
            break;
        }
    if (j.parent >= 0 && scene.joints[size_t(j.parent)].node != node->GetParentNode())
        j.parent = -1;
    auto b = imp.bindOf.find(n);
    if (b != imp.bindOf.end()) {
        j.hasInverseBind = true;
        j.inverseBind = toHost(b->second.first->mOffsetMatrix);
        // bindMesh is set later, once every mesh exists.
    }
    scene.joints.push_back(j);
}

// Nodes, parents first.
void buildNodes(AssetImport& imp) {
    const aiNode* root = imp.as.mRootNode;
    const aiNode* skipped = nullptr;
    if (root->mNumMeshes == 0 && isIdentity(root->mTransformation) && !imp.jointSet.count(root))
        skipped = root;
    for (const aiNode* n : imp.order) {
        if (n == skipped) continue;
        const std::string srcName = n->mName.C_Str();
        INode* node = nullptr;
        if (n->mNumMeshes > 0)
            node = makeMeshNode(imp, n);
        else if (imp.jointSet.count(n))
            node = makeNode(imp.ip, new BoneObject(), srcName, "Bone", imp.scene.warnings);
        else
            node = makeNode(imp.ip, new DummyObject(), srcName, "Dummy", imp.scene.warnings);
        imp.hostOf[n] = node;
        imp.scene.nodes.push_back(node);
        if (imp.skinnedNode(n)) {
            // The skin alone moves a skinned mesh: its node stays at the top, unanimated,
            // where the skeleton's bind pose places the mesh.
            Matrix3 world = skinnedMeshWorld(imp, n);
            node->SetNodeTM(0, world);
        } else {
            if (n->mParent && imp.hostOf.count(n->mParent))
                imp.hostOf[n->mParent]->AttachChild(node, 0);
            Matrix3 world = toHost(n->mTransformation) * parentWorld(node, 0);
            node->SetNodeTM(0, world);
        }
        if (imp.jointSet.count(n) && n->mNumMeshes == 0) addJoint(imp, n, node);
    }
}

// Each vertex's strongest weight of any bone.
std::vector<float> strongestWeights(const aiMesh* m) {
    std::vector<float> best(m->mNumVertices, 0.0f);
    for (unsigned o = 0; o < m->mNumBones; ++o)
        for (unsigned w = 0; w < m->mBones[o]->mNumWeights; ++w) {
            const aiVertexWeight& vw = m->mBones[o]->mWeights[w];
            if (vw.mVertexId < m->mNumVertices)
                best[vw.mVertexId] = std::max(best[vw.mVertexId], vw.mWeight);
        }
    return best;
}

// The centre of the vertices of m that bone b weights most (as much as any other bone):
// where the joint's weights lie, when it has any.
// `best` holds each vertex's strongest weight (strongestWeights).
void weighCentre(const aiMesh* m, unsigned b, const std::vector<float>& best, int meshIndex,
                 ImportedJoint& joint) {
    Point3 sum(0, 0, 0);
    int count = 0;
    const aiBone* bone = m->mBones[b];
    for (unsigned w = 0; w < bone->mNumWeights; ++w) {
        const aiVertexWeight& vw = bone->mWeights[w];
        if (vw.mVertexId >= m->mNumVertices || vw.mWeight <= 0.0f ||
            vw.mWeight < best[vw.mVertexId])
            continue;
        const aiVector3D& p = m->mVertices[vw.mVertexId];
        sum += Point3(p.x, p.y, p.z);
        ++count;
    }
    if (count > 0) {
        joint.weightMesh = meshIndex;
        joint.weightedCentre = sum / float(count);
    }
}

// Whether two world transforms are one place, to the precision a file's floats carry.
bool samePlace(const Matrix3& a, const Matrix3& b) {
    const float size = std::max({1.0f, Length(a.GetTrans()), Length(b.GetTrans())});
    for (int r = 0; r < 3; ++r)
        if (Length(a.GetRow(r) - b.GetRow(r)) > 1e-4f * std::max(1.0f, Length(a.GetRow(r))))
            return false;
    return Length(a.GetTrans() - b.GetTrans()) <= 1e-4f * size;
}

// A joint's bind pose as one more skin (or one more mesh on its skin) gives it: when it is not
// the one the joint has, the skins give the rig no one bind pose, and the first such joint is
// named.
void checkBindAgrees(AssetImport& imp, const ImportedJoint& joint, const Matrix3& inverseBind,
                     const ImportedMesh& mesh) {
    ImportedScene& scene = imp.scene;
    if (!joint.hasInverseBind || joint.bindMesh < 0 || !scene.bindConflict.empty()) return;
    const ImportedMesh& first = scene.meshes[size_t(joint.bindMesh)];
    if (samePlace(Inverse(joint.inverseBind) * first.node->GetNodeTM(0),
                  Inverse(inverseBind) * mesh.node->GetNodeTM(0)))
        return;
    scene.bindConflict = "the skins of '" + first.name + "' and '" + mesh.name + "' put joint '" +
                         joint.name + "' in different bind poses";
}

// Which joints weight which mesh, and the mesh each inverse bind matrix belongs to.
void linkMeshJoints(AssetImport& imp) {
    ImportedScene& scene = imp.scene;
    for (const aiNode* n : imp.order) {
        auto mi = imp.meshIndexOf.find(n);
        if (mi == imp.meshIndexOf.end()) continue;
        ImportedMesh& im = scene.meshes[mi->second];
        for (unsigned k = 0; k < n->mNumMeshes; ++k) {
            const aiMesh* m = imp.as.mMeshes[n->mMeshes[k]];
            const std::vector<float> best = strongestWeights(m);
            for (unsigned b = 0; b < m->mNumBones; ++b) {
                const aiNode* jn = imp.named(m->mBones[b]->mName);
                if (!jn || !imp.hostOf.count(jn)) continue;
                int ji = scene.jointIndex(imp.hostOf[jn]);
                if (ji < 0) continue;
                // A joint that the file lists for the mesh but gives no weight does not weight it.
                bool weights = false;
                for (unsigned w = 0; w < m->mBones[b]->mNumWeights && !weights; ++w)
                    weights = m->mBones[b]->mWeights[w].mWeight > 0.0f;
                if (weights && std::find(im.joints.begin(), im.joints.end(), ji) == im.joints.end())
                    im.joints.push_back(ji);
                ImportedJoint& joint = scene.joints[size_t(ji)];
                if (imp.bindOf[jn].second == n) joint.bindMesh = int(mi->second);
                if (joint.weightMesh < 0) weighCentre(m, b, best, int(mi->second), joint);
                if (weights) checkBindAgrees(imp, joint, toHost(m->mBones[b]->mOffsetMatrix), im);
            }
        }
    }
}

// The most ticks from 0 a key may lie at: half of what a TimeValue holds.
constexpr double MOST_TICKS = double(1 << 30);

// Keys a node at every key time of its channel.
void keyChannel(AssetImport& imp, const aiNode* n, const aiNodeAnim* ch, double tps) {
    std::set<TimeValue> times;
    // Two keys at one time make a step: the host holds one key a time, so the value before the
    // step is keyed one tick earlier.
    auto addTimes = [&](auto* keys, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            // In double first: the host's time is a 32-bit count of ticks, with room kept for
            // the bind frame before the keys and the frames after them.
            const double ticks = std::round(keys[i].mTime / tps * TIME_TICKSPERSEC);
            if (!(std::fabs(ticks) <= MOST_TICKS))
                throw AppError("'" + imp.scene.path + "' cannot be used: a key of node '" +
                               n->mName.C_Str() + "' is at " + shortNumber(keys[i].mTime / tps) +
                               " s, beyond the " +
                               shortNumber(std::floor(MOST_TICKS / TIME_TICKSPERSEC)) +
                               " s the host's time holds");
            const TimeValue t = TimeValue(ticks);
            times.insert(t);
            if (i > 0 && keys[i].mTime == keys[i - 1].mTime) times.insert(t - 1);
        }
    };
    addTimes(ch->mPositionKeys, ch->mNumPositionKeys);
    addTimes(ch->mRotationKeys, ch->mNumRotationKeys);
    addTimes(ch->mScalingKeys, ch->mNumScalingKeys);
    if (times.empty()) return;
    Sampler s{ch, {}, {}, {}};
    n->mTransformation.Decompose(s.restScale, s.restRot, s.restPos);
    INode* node = imp.hostOf[n];
    for (TimeValue t : times) {
        Matrix3 local = toHost(s.local(double(t) * tps / TIME_TICKSPERSEC));
        keyWorld(node, t, local * parentWorld(node, t));
    }
    ImportedScene& scene = imp.scene;
    scene.keyTimes[node].assign(times.begin(), times.end());
    if (!scene.animated || *times.begin() < scene.animStart) {
        scene.animStart = *times.begin();
        scene.firstKeyNode = node->GetName();
    }
    if (!scene.animated || *times.rbegin() > scene.animEnd) {
        scene.animEnd = *times.rbegin();
        scene.lastKeyNode = node->GetName();
    }
    scene.animated = true;
}

// The key times of a channel, in the asset's ticks.
std::set<double> channelTimes(const aiNodeAnim* ch) {
    std::set<double> times;
    for (unsigned i = 0; i < ch->mNumPositionKeys; ++i) times.insert(ch->mPositionKeys[i].mTime);
    for (unsigned i = 0; i < ch->mNumRotationKeys; ++i) times.insert(ch->mRotationKeys[i].mTime);
    for (unsigned i = 0; i < ch->mNumScalingKeys; ++i) times.insert(ch->mScalingKeys[i].mTime);
    return times;
}

// The animations after the first, as tracks of local transforms at their keys, for the glTF
// file; and the own transform of every node.
void importOtherAnimations(AssetImport& imp) {
    ImportedScene& scene = imp.scene;
    for (unsigned a = 1; a < imp.as.mNumAnimations; ++a) {
        const aiAnimation* anim = imp.as.mAnimations[a];
        const double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 25.0;
        ImportedScene::OtherAnimation other;
        other.name = anim->mName.length ? anim->mName.C_Str() : "animation " + std::to_string(a);
        for (unsigned c = 0; c < anim->mNumChannels; ++c) {
            const aiNodeAnim* ch = anim->mChannels[c];
            const aiNode* n = imp.named(ch->mNodeName);
            if (!n || !imp.hostOf.count(n) || imp.skinnedNode(n)) continue;
            Sampler sampler{ch, {}, {}, {}};
            n->mTransformation.Decompose(sampler.restScale, sampler.restRot, sampler.restPos);
            ImportedScene::Track track;
            track.node = imp.hostOf[n];
            for (double t : channelTimes(ch)) {
                track.seconds.push_back(t / tps);
                track.local.push_back(toHost(sampler.local(t)));
            }
            if (!track.seconds.empty()) other.tracks.push_back(std::move(track));
        }
        scene.otherAnimations.push_back(std::move(other));
    }
    // Where another animation leaves a node alone, it stands as the asset places it.
    if (imp.as.mNumAnimations > 1)
        for (const auto& [n, node] : imp.hostOf)
            if (!imp.skinnedNode(n)) scene.restLocal[node] = toHost(n->mTransformation);
}

// The first animation.
void importAnimation(AssetImport& imp) {
    ImportedScene& scene = imp.scene;
    const aiScene& as = imp.as;
    scene.animationCount = int(as.mNumAnimations);
    if (as.mNumAnimations == 0) return;
    const aiAnimation* anim = as.mAnimations[0];
    scene.animationName = anim->mName.C_Str();
    // glTF's keys are in milliseconds, at no frame rate.
    if (!hasExtension(imp.scene.path, {".gltf", ".glb"}) && anim->mTicksPerSecond > 0 &&
        anim->mTicksPerSecond <= 240)
        scene.animationRate = anim->mTicksPerSecond;
    if (anim->mNumChannels > 0 && !(anim->mTicksPerSecond > 0))
        scene.warnings.push_back(
            "the animation" +
            (scene.animationName.empty() ? std::string() : " '" + scene.animationName + "'") +
            " states no rate: its keys are taken as 25 a second");
    const double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 25.0;
    std::map<const aiNode*, const aiNodeAnim*> channelOf;
    for (unsigned c = 0; c < anim->mNumChannels; ++c) {
        const aiNode* n = imp.named(anim->mChannels[c]->mNodeName);
        // A skinned mesh is moved by its skin alone.
        if (n && imp.hostOf.count(n) && !imp.skinnedNode(n))
            channelOf.emplace(n, anim->mChannels[c]);
    }
    scene.animated = false;
    for (const aiNode* n : imp.order) {
        auto it = channelOf.find(n);
        if (it != channelOf.end()) keyChannel(imp, n, it->second, tps);
    }
    if (scene.animated)
        imp.ip.SetAnimRange(Interval(scene.firstFrame() * GetTicksPerFrame(),
                                     scene.lastFrame() * GetTicksPerFrame()));
    importOtherAnimations(imp);
}

} // namespace

namespace {

// The vertex (numbered within its MESH chunk) of every corner of every TRIS chunk of a .b3d
// file, in the file's order, from its chunks [at, end). false when the chunks do not hold
// together.
bool b3dCorners(const std::string& d, size_t at, size_t end, int depth,
                std::vector<std::vector<int>>& out, long& meshVertices) {
    if (depth > 256) return false;
    auto int32 = [&](size_t p) {
        int32_t v;
        std::memcpy(&v, d.data() + p, 4);
        return v;
    };
    while (at + 8 <= end) {
        const std::string tag = d.substr(at, 4);
        const long size = int32(at + 4);
        const size_t body = at + 8;
        if (size < 0 || size_t(size) > end - body) return false;
        const size_t next = body + size_t(size);
        size_t inner = body; // where the chunk's children begin
        if (tag == "BB3D" || tag == "MESH") {
            inner += 4;
            if (tag == "MESH") meshVertices = 0;
        } else if (tag == "NODE") {
            inner = d.find('\0', body);
            if (inner == std::string::npos || inner >= next) return false;
            inner += 1 + 40; // the name, then position, scale and rotation
        } else if (tag == "VRTS") {
            if (size < 12) return false;
            const int flags = int32(body), sets = int32(body + 4), setSize = int32(body + 8);
            if (sets < 0 || sets > 4 || setSize < 0 || setSize > 4) return false;
            const long stride =
                12 + (flags & 1 ? 12 : 0) + (flags & 2 ? 16 : 0) + sets * setSize * 4;
            meshVertices += (size - 12) / stride;
            at = next;
            continue;
        } else if (tag == "TRIS") {
            if (size < 4) return false;
            std::vector<int>& corners = out.emplace_back();
            for (size_t p = body + 4; p + 12 <= next; p += 12)
                for (size_t c = 0; c < 3; ++c) {
                    const int v = int32(p + 4 * c);
                    if (v < 0 || v >= meshVertices) return false;
                    corners.push_back(v);
                }
            at = next;
            continue;
        } else {
            at = next;
            continue;
        }
        if (inner > next || !b3dCorners(d, inner, next, depth + 1, out, meshVertices)) return false;
        at = next;
    }
    return true;
}

template <class T> void keepVertices(T*& values, const std::vector<unsigned>& from) {
    if (!values) return;
    T* kept = new T[from.size()];
    for (size_t k = 0; k < from.size(); ++k) kept[k] = values[from[k]];
    delete[] values;
    values = kept;
}

// Vertex v of the mesh is the file's vertex source[v]: the mesh gets each file vertex its faces
// use once, in the file's order, with what the first copy of it carries.
void joinBySource(aiMesh& m, const std::vector<int>& source) {
    std::vector<int> used(source);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::vector<unsigned> from(used.size(), 0), to(m.mNumVertices);
    std::vector<bool> taken(used.size(), false);
    for (unsigned v = m.mNumVertices; v-- > 0;) {
        to[v] = unsigned(std::lower_bound(used.begin(), used.end(), source[v]) - used.begin());
        from[to[v]] = v;
    }
    keepVertices(m.mVertices, from);
    keepVertices(m.mNormals, from);
    keepVertices(m.mTangents, from);
    keepVertices(m.mBitangents, from);
    for (aiColor4D*& c : m.mColors) keepVertices(c, from);
    for (aiVector3D*& t : m.mTextureCoords) keepVertices(t, from);
    for (unsigned f = 0; f < m.mNumFaces; ++f)
        for (unsigned i = 0; i < m.mFaces[f].mNumIndices; ++i)
            m.mFaces[f].mIndices[i] = to[m.mFaces[f].mIndices[i]];
    for (unsigned b = 0; b < m.mNumBones; ++b) {
        aiBone& bone = *m.mBones[b];
        std::vector<aiVertexWeight> kept;
        std::fill(taken.begin(), taken.end(), false);
        for (unsigned w = 0; w < bone.mNumWeights; ++w) {
            aiVertexWeight vw = bone.mWeights[w];
            if (vw.mVertexId >= m.mNumVertices || taken[to[vw.mVertexId]]) continue;
            vw.mVertexId = to[vw.mVertexId];
            taken[vw.mVertexId] = true;
            kept.push_back(vw);
        }
        delete[] bone.mWeights;
        bone.mWeights = new aiVertexWeight[std::max<size_t>(kept.size(), 1)];
        std::copy(kept.begin(), kept.end(), bone.mWeights);
        bone.mNumWeights = unsigned(kept.size());
    }
    m.mNumVertices = unsigned(used.size());
}

// assimp copies every corner of a .b3d file into a vertex of its own (mesh k is the file's k-th
// TRIS chunk, its vertex v the chunk's corner v): joined back by the file's numbers. false when
// the file's chunks and assimp's meshes do not match, which leaves the meshes alone.
bool joinB3dCorners(const std::string& path, aiScene& as) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<int>> corners;
    long meshVertices = 0;
    if (!b3dCorners(bytes, 0, bytes.size(), 0, corners, meshVertices) ||
        corners.size() != as.mNumMeshes)
        return false;
    for (unsigned k = 0; k < as.mNumMeshes; ++k) {
        const aiMesh& m = *as.mMeshes[k];
        if (corners[k].size() != m.mNumVertices || m.mNumAnimMeshes > 0) return false;
        for (unsigned f = 0; f < m.mNumFaces; ++f)
            for (unsigned i = 0; i < m.mFaces[f].mNumIndices; ++i)
                if (m.mFaces[f].mIndices[i] >= m.mNumVertices) return false;
    }
    for (unsigned k = 0; k < as.mNumMeshes; ++k) joinBySource(*as.mMeshes[k], corners[k]);
    return true;
}

// Without post-processing first, to mend what real exporters commonly get slightly wrong while
// the data stays usable, then with assimp's validation (it goes first) and the other steps.
// Vertices the file keeps apart stay apart where the file tells them apart (see readAsset).
const aiScene* readWith(Assimp::Importer& importer, const std::string& path,
                        std::vector<std::string>& warnings) {
    // FBX pivots would otherwise come as extra "$AssimpFbx$" nodes between the joints.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    // A file of a skeleton alone (motion capture, a scene of cameras and lights) stays without
    // a mesh: no stick figure made up to skin.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                                aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const aiScene* as = importer.ReadFile(path, 0);
    if (as) {
        aiScene& read = const_cast<aiScene&>(*as);
        mendHarmlessQuirks(read, warnings);
        // A scene without meshes (a skeleton alone) is whole as it is; validation would refuse
        // it otherwise.
        if (read.mNumMeshes == 0) read.mFlags |= AI_SCENE_FLAGS_INCOMPLETE;
        const bool numbered = hasExtension(path, {".gltf", ".glb"}) ||
                              (hasExtension(path, {".b3d"}) && joinB3dCorners(path, read));
        as = importer.ApplyPostProcessing(
            aiProcess_ValidateDataStructure | aiProcess_Triangulate | aiProcess_SortByPType |
            (numbered ? 0u : unsigned(aiProcess_JoinIdenticalVertices)));
    }
    return as;
}

double readTimeBase = 60.0;

double readTimePerMegabyte = 10.0;
double readMemoryBase = 1024.0; // megabytes
double readMemoryPerMegabyte = 64.0;

// AddressSanitizer reserves terabytes of address space up front: a limit on it cannot be had.
#ifdef TENDRAL_SANITIZE
constexpr bool ADDRESS_SPACE_LIMITED = false;
#else
constexpr bool ADDRESS_SPACE_LIMITED = true;
#endif

// The status of a child that ran out of the memory it may have.
constexpr int OUT_OF_MEMORY = 4;

// What the reading child may use: `seconds` of processor time, and `megabytes` of memory
// beyond what it holds at the fork. Past either it ends (by SIGXCPU, or with OUT_OF_MEMORY
// when an allocation fails), and leaves no core file.
void limitChild(double seconds, double megabytes) {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    const rlim_t cpu = rlim_t(std::ceil(seconds));
    const rlimit time{cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &time);
    std::set_new_handler([] { _exit(OUT_OF_MEMORY); });
    if (!ADDRESS_SPACE_LIMITED) return;
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const double held = double(pages) * double(sysconf(_SC_PAGESIZE));
    const rlim_t most = rlim_t(held + megabytes * 1048576.0);
    const rlimit space{most, most};
    setrlimit(RLIMIT_AS, &space);
}

std::string wholeNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// Waits for the reading child; past `wallLimit` seconds (a read that blocks) it is stopped.
// Returns its status, or nullopt when there is no child to wait for.
std::optional<int> awaitChild(pid_t pid, double wallLimit) {
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return std::nullopt;
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
        if (spent.count() > wallLimit) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        usleep(spent.count() < 1.0 ? 1000 : 20000);
    }
}

// assimp can crash on a damaged file (it follows a part the file left out, a glTF skin without
// inverse bind matrices among them). The same read runs first in a child process, so that a
// file that takes the child down is refused in one line instead of taking the program down.
// A damaged file can also send assimp round a loop for ever, or make it allocate far more
// than the file could need: the child gets processor time and memory that grow with the file.
void readInChildOnce(const std::string& path) {
    struct stat st {};
    const double megabytes = stat(path.c_str(), &st) == 0 ? double(st.st_size) / 1048576.0 : 0.0;
    const double seconds = readTimeBase + readTimePerMegabyte * megabytes;
    const double memory = readMemoryBase + readMemoryPerMegabyte * megabytes;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return; // no child to be had: the read happens here only
    if (pid == 0) {
        // A crash ends the child by its signal, without a report of its own.
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, SIG_DFL);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO), dup2(quiet, STDOUT_FILENO);
        limitChild(seconds, memory);
        _exit(libraryReadStatus(path));
    }
    // The processor time is the limit; the time on the clock only stops a read that blocks.
    const std::optional<int> waited = awaitChild(pid, 2.0 * seconds + 1.0);
    if (waited) refuseLibraryRead(path, *waited, seconds, memory);
}

std::function<void(const std::string&)> readGuard;

void readInChild(const std::string& path) {
    // A file read safely once in this run (the same file, unchanged) needs no second child.
    static std::set<std::array<long long, 5>> passed;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return readInChildOnce(path);
    const std::array<long long, 5> id{
        static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
        static_cast<long long>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (passed.count(id)) return;
    readInChildOnce(path);
    passed.insert(id);
}

bool finite(const aiVector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite(const aiMatrix4x4& m) {
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
            if (!std::isfinite(m[r][c])) return false;
    return true;
}

bool finite(const aiQuaternion& q) {
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// One number that is not finite (a coordinate, a weight, a transform, a key) would spread to
// every vertex it reaches: such a file is refused, naming where the number is.
void checkFinite(const aiScene& as, const std::string& path) {
    auto refuse = [&](const std::string& where) {
        throw AppError("'" + path + "' cannot be used: " + where + " is not a finite number");
    };
    auto quoted = [](const aiString& s) { return "'" + std::string(s.C_Str()) + "'"; };
    for (unsigned k = 0; k < as.mNumMeshes; ++k) {
        const aiMesh* m = as.mMeshes[k];
        const std::string mesh = "mesh " + quoted(m->mName);
        for (unsigned v = 0; v < m->mNumVertices; ++v)
            if (!finite(m->mVertices[v])) refuse("vertex " + std::to_string(v) + " of " + mesh);
        for (unsigned b = 0; b < m->mNumBones; ++b) {
            const aiBone* bone = m->mBones[b];
            if (!finite(bone->mOffsetMatrix))
                refuse("the inverse bind matrix of joint " + quoted(bone->mName) + " in " + mesh);
            for (unsigned w = 0; w < bone->mNumWeights; ++w)
                if (!std::isfinite(bone->mWeights[w].mWeight))
                    refuse("the weight of joint " + quoted(bone->mName) + " on vertex " +
                           std::to_string(bone->mWeights[w].mVertexId) + " of " + mesh);
        }
    }
    std::vector<const aiNode*> nodes{as.mRootNode};
    while (!nodes.empty()) {
        const aiNode* n = nodes.back();
        nodes.pop_back();
        if (!finite(n->mTransformation)) refuse("the transform of node " + quoted(n->mName));
        for (unsigned c = 0; c < n->mNumChildren; ++c) nodes.push_back(n->mChildren[c]);
    }
    for (unsigned a = 0; a < as.mNumAnimations; ++a) {
        const aiAnimation* anim = as.mAnimations[a];
        for (unsigned c = 0; c < anim->mNumChannels; ++c) {
            const aiNodeAnim* ch = anim->mChannels[c];
            bool ok = true;
            for (unsigned i = 0; i < ch->mNumPositionKeys; ++i)
                ok = ok && std::isfinite(ch->mPositionKeys[i].mTime) &&
                     finite(ch->mPositionKeys[i].mValue);
            for (unsigned i = 0; i < ch->mNumRotationKeys; ++i)
                ok = ok && std::isfinite(ch->mRotationKeys[i].mTime) &&
                     finite(ch->mRotationKeys[i].mValue);
            for (unsigned i = 0; i < ch->mNumScalingKeys; ++i)
                ok = ok && std::isfinite(ch->mScalingKeys[i].mTime) &&
                     finite(ch->mScalingKeys[i].mValue);
            if (!ok)
                refuse("a key of node " + quoted(ch->mNodeName) + " in animation " +
                       quoted(anim->mName));
        }
    }
}

// The largest distance from the origin and the largest factor of a transform that the
// program's float arithmetic carries (squares and the products of three sizes stay finite).
constexpr double FARTHEST = 1e12;
constexpr double LARGEST_FACTOR = 1e6;

using Matrix4d = aiMatrix4x4t<double>;

bool within(double v, double limit) {
    return std::fabs(v) <= limit; // false for NaN too
}

// Why a transform (assimp's layout: a1..c3 the linear part, a4, b4, c4 the translation) is
// beyond the arithmetic; empty when it is not.
std::string outOfRange(const Matrix4d& m) {
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 3; ++c)
            if (!within(m[r][c], LARGEST_FACTOR))
                return "scales by " + shortNumber(m[r][c]) + " (at most " +
                       shortNumber(LARGEST_FACTOR) + ")";
        if (!within(m[r][3], FARTHEST))
            return "places it " + shortNumber(m[r][3]) + " from the origin (at most " +
                   shortNumber(FARTHEST) + ")";
    }
    return "";
}

// Coordinates and transforms so large that float arithmetic would overflow on them (and give
// NaN and inf in every output) are refused, naming the mesh or node.
void checkRange(const aiScene& as, const std::string& path) {
    auto refuse = [&](const std::string& what) {
        throw AppError("'" + path + "' cannot be used: " + what +
                       ", beyond what the skin's float arithmetic can carry");
    };
    auto quoted = [](const aiString& s) { return "'" + std::string(s.C_Str()) + "'"; };
    std::vector<std::pair<const aiNode*, Matrix4d>> todo{{as.mRootNode, Matrix4d()}};
    while (!todo.empty()) {
        const auto [n, above] = todo.back();
        todo.pop_back();
        const Matrix4d world = above * Matrix4d(n->mTransformation);
        const std::string why = outOfRange(world);
        if (!why.empty()) refuse("the transform of node " + quoted(n->mName) + " " + why);
        for (unsigned k = 0; k < n->mNumMeshes; ++k) {
            const aiMesh* m = as.mMeshes[n->mMeshes[k]];
            // A skinned mesh's vertices are placed by its joints; any other's by its node.
            const Matrix4d place = m->mNumBones > 0 ? Matrix4d() : world;
            for (unsigned v = 0; v < m->mNumVertices; ++v) {
                const aiVector3t<double> p =
                    place *
                    aiVector3t<double>(m->mVertices[v].x, m->mVertices[v].y, m->mVertices[v].z);
                for (double c : {p.x, p.y, p.z})
                    if (!within(c, FARTHEST))
                        refuse("vertex " + std::to_string(v) + " of mesh " + quoted(m->mName) +
                               " lies " + shortNumber(c) + " from the origin (at most " +
                               shortNumber(FARTHEST) + ")");
            }
            for (unsigned b = 0; b < m->mNumBones; ++b) {
                const std::string bwhy = outOfRange(Matrix4d(m->mBones[b]->mOffsetMatrix));
                if (!bwhy.empty())
                    refuse("the inverse bind matrix of joint " + quoted(m->mBones[b]->mName) +
                           " in mesh " + quoted(m->mName) + " " + bwhy);
            }
        }
        for (unsigned c = n->mNumChildren; c-- > 0;) todo.emplace_back(n->mChildren[c], world);
    }
    for (unsigned a = 0; a < as.mNumAnimations; ++a)
        for (unsigned c = 0; c < as.mAnimations[a]->mNumChannels; ++c) {
            const aiNodeAnim* ch = as.mAnimations[a]->mChannels[c];
            bool ok = true;
            for (unsigned i = 0; i < ch->mNumPositionKeys; ++i)
                for (double v : {ch->mPositionKeys[i].mValue.x, ch->mPositionKeys[i].mValue.y,
                                 ch->mPositionKeys[i].mValue.z})
                    ok = ok && within(v, FARTHEST);
            for (unsigned i = 0; i < ch->mNumScalingKeys; ++i)
                for (double v : {ch->mScalingKeys[i].mValue.x, ch->mScalingKeys[i].mValue.y,
                                 ch->mScalingKeys[i].mValue.z})
                    ok = ok && within(v, LARGEST_FACTOR);
            if (!ok)
                refuse("a key of node " + quoted(ch->mNodeName) + " in animation " +
                       quoted(as.mAnimations[a]->mName) + " moves it beyond " +
                       shortNumber(FARTHEST) + " or scales it beyond " +
                       shortNumber(LARGEST_FACTOR));
        }
}

// An inverse bind matrix must undo a joint's bind transform: an affine map that keeps space
// whole. A singular or projective one skins every vertex it weights to nonsense.
void checkBindMatrices(const aiScene& as, const std::string& path) {
    for (unsigned k = 0; k < as.mNumMeshes; ++k) {
        const aiMesh* m = as.mMeshes[k];
        for (unsigned b = 0; b < m->mNumBones; ++b) {
            const Matrix4d o(m->mBones[b]->mOffsetMatrix);
            const double det = o.a1 * (o.b2 * o.c3 - o.b3 * o.c2) -
                               o.a2 * (o.b1 * o.c3 - o.b3 * o.c1) +
                               o.a3 * (o.b1 * o.c2 - o.b2 * o.c1);
            double largest = 0.0;
            for (unsigned r = 0; r < 3; ++r)
                for (unsigned c = 0; c < 3; ++c) largest = std::max(largest, std::fabs(o[r][c]));
            std::string why;
            if (largest == 0.0 || std::fabs(det) <= 1e-9 * largest * largest * largest)
                why = "is singular (it flattens space onto a plane, a line or a point)";
            // Exporters that keep their matrices in float leave the last row a rounding off.
            else if (std::fabs(o.d1) > 1e-6 || std::fabs(o.d2) > 1e-6 || std::fabs(o.d3) > 1e-6 ||
                     std::fabs(o.d4 - 1.0) > 1e-6)
                why = "is projective (its last row is not 0 0 0 1)";
            if (!why.empty())
                throw AppError("'" + path + "' cannot be used: the inverse bind matrix of joint '" +
                               m->mBones[b]->mName.C_Str() + "' in mesh '" + m->mName.C_Str() +
                               "' " + why);
        }
    }
}

} // namespace

namespace {

uint32_t littleEndian32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

// assimp names no reason for a glTF it cannot parse ("No suitable reader found"): what is wrong
// with its container or its JSON, where; empty when both are sound.
std::string gltfSyntaxError(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::string json = bytes;
    if (bytes.compare(0, 4, "glTF") == 0) {
        if (bytes.size() < 20) return "its GLB header is cut short";
        if (littleEndian32(bytes, 4) != 2)
            return "it is a GLB of version " + std::to_string(littleEndian32(bytes, 4)) +
                   " (version 2 is read)";
        if (littleEndian32(bytes, 16) != 0x4E4F534A) return "its GLB's first chunk is not JSON";
        if (littleEndian32(bytes, 12) > bytes.size() - 20)
            return "its GLB's JSON chunk runs past the end of the file";
        json = bytes.substr(20, littleEndian32(bytes, 12));
    }
    try {
        const nlohmann::json parsed = nlohmann::json::parse(json);
        (void)parsed;
    } catch (const nlohmann::json::exception& e) {
        std::string why = e.what();
        const size_t tag = why.find("] "); // "[json.exception.parse_error.101] "
        return "its JSON is malformed: " + (tag == std::string::npos ? why : why.substr(tag + 2));
    }
    return "";
}

// The import's own mending and checks of a scene the asset library has read.
void checkRead(aiScene& as, const std::string& path, std::vector<std::string>& warnings) {
    mendCutNames(as, path, warnings);
    checkFinite(as, path);
    checkRange(as, path);
    checkBindMatrices(as, path);
}

} // namespace

std::string printableName(const std::string& name) {
    std::string out;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            out += c;
            continue;
        }
        char esc[5];
        std::snprintf(esc, sizeof esc, "\\x%02X", u);
        out += esc;
    }
    return out;
}

void setAssetReadTimeLimit(double base, double perMegabyte) {
    readTimeBase = base;
    readTimePerMegabyte = perMegabyte;
}

void setAssetReadMemoryLimit(double base, double perMegabyte) {
    readMemoryBase = base;
    readMemoryPerMegabyte = perMegabyte;
}

namespace {

// The size of a file a glTF names, found beside it.
std::optional<uint64_t> sizeBeside(const std::string& path, const std::string& uri) {
    const size_t slash = path.find_last_of('/');
    const std::string file = uri.rfind('/', 0) == 0 || slash == std::string::npos
                                 ? uri
                                 : path.substr(0, slash + 1) + uri;
    struct stat st {};
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return uint64_t(st.st_size);
}

// A glTF's declared sizes against what it holds, before the asset library allocates them.
void checkDeclaredSizes(const std::string& path, const struct stat& st) {
    if (st.st_size <= 0) return;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return; // the library says why it cannot be read
    struct Mapped {
        void* at;
        size_t size;
        ~Mapped() {
            if (at != MAP_FAILED) munmap(at, size);
        }
    } mapped{mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0), size_t(st.st_size)};
    close(fd);
    if (mapped.at == MAP_FAILED) return;
    const std::string_view file(static_cast<const char*>(mapped.at), mapped.size);
    if (!hasExtension(path, {".gltf", ".glb"}) && file.substr(0, 4) != "glTF") return;
    const std::string why =
        gltfSizeProblem(file, [&](const std::string& uri) { return sizeBeside(path, uri); });
    if (!why.empty()) throw AppError("'" + path + "' cannot be read: " + why);
}

} // namespace

void setLibraryReadGuard(std::function<void(const std::string& path)> guard) {
    readGuard = std::move(guard);
}

int libraryReadStatus(const std::string& path) {
    // Nothing may leave the child but its status: an exception would run the caller's code a
    // second time.
    try {
        Assimp::Importer importer;
        std::vector<std::string> warnings;
        readWith(importer, path, warnings);
    } catch (const std::bad_alloc&) {
        return OUT_OF_MEMORY;
    } catch (...) {
        return 2;
    }
    return 0;
}

void refuseLibraryRead(const std::string& path, int status, double seconds, double megabytes) {
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))
        throw AppError("'" + path + "' cannot be read: the asset library did not finish it in " +
                       wholeNumber(seconds) + " s");
    if (WIFEXITED(status) && WEXITSTATUS(status) == OUT_OF_MEMORY)
        throw AppError("'" + path + "' cannot be read: the asset library needed more than " +
                       wholeNumber(megabytes) + " MB for it");
    // The child ends with status 0 unless the read took it down: by a signal, or by a checker
    // of the build (a sanitizer) that ends the process with a status of its own.
    if (WIFSIGNALED(status))
        throw AppError("'" + path + "' cannot be read: the asset library crashed on it (" +
                       strsignal(WTERMSIG(status)) + ")");
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        throw AppError("'" + path + "' cannot be read: the asset library failed on it (status " +
                       std::to_string(WEXITSTATUS(status)) + ")");
}

// Reads the file with assimp (see readWith): a file that is still broken is refused with the
// validator's reason, one that crashes the library (see readInChild) with that.
const aiScene& readAsset(Assimp::Importer& importer, const std::string& path,
                         std::vector<std::string>& warnings) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw AppError("'" + path + "' does not exist");
    if (!S_ISREG(st.st_mode)) throw AppError("'" + path + "' is not a file");
    checkDeclaredSizes(path, st);
    if (readGuard)
        readGuard(path);
    else
        readInChild(path);
    const aiScene* as = readWith(importer, path, warnings);
    if (!as || !as->mRootNode) {
        std::string why = oneLine(importer.GetErrorString());
        if (hasExtension(path, {".gltf", ".glb"}) && why.rfind("No suitable reader", 0) == 0) {
            const std::string syntax = gltfSyntaxError(path);
            if (!syntax.empty()) why = syntax;
        }
        throw AppError("'" + path + "' cannot be read" + (why.empty() ? "" : ": " + why));
    }
    checkRead(const_cast<aiScene&>(*as), path, warnings);
    return *as;
}

int ImportedScene::firstFrame() const {
    if (!animated) return 0;
    int tpf = GetTicksPerFrame();
    return int(std::floor(double(animStart) / tpf));
}

int ImportedScene::lastFrame() const {
    if (!animated) return 0;
    int tpf = GetTicksPerFrame();
    return int(std::ceil(double(animEnd) / tpf));
}

int ImportedScene::jointIndex(const INode* node) const {
    for (size_t i = 0; i < joints.size(); ++i)
        if (joints[i].node == node) return int(i);
    return -1;
}

namespace {

void buildScene(AssetImport& imp) {
    findJoints(imp);
    buildNodes(imp);
    linkMeshJoints(imp);
    importAnimation(imp);
}

} // namespace

ImportedScene importAsset(Interface& ip, const std::string& path) {
    ImportedScene scene;
    scene.path = path;
    auto importer = std::make_shared<Assimp::Importer>();
    const aiScene& as = readAsset(*importer, path, scene.warnings);
    scene.read = std::shared_ptr<const aiScene>(importer, &as); // owned by its importer
    AssetImport imp(ip, as, scene, path);
    if (hasExtension(path, {".obj"})) {
        importObjMeshes(imp, path);
        return scene;
    }
    buildScene(imp);
    return scene;
}

ImportedScene importReadScene(Interface& ip, aiScene& as, const std::string& path) {
    ImportedScene scene;
    scene.path = path;
    mendHarmlessQuirks(as, scene.warnings);
    checkRead(as, path, scene.warnings);
    AssetImport imp(ip, as, scene, path);
    buildScene(imp);
    return scene;
}

std::string keyBindPose(Interface& ip, ImportedScene& scene, TimeValue bindTime) {
    // The skin's bind pose when its inverse bind matrices give one; else the nodes' own.
    const std::string restWhy = scene.bindConflict;
    // The first frame holds the first keys (its time can lie before them when the keys are
    // not on frames): keyed as such, it is not drawn towards the bind key.
    const TimeValue start = scene.firstFrame() * GetTicksPerFrame();
    const size_t count = scene.joints.size();
    for (size_t i = 0; i < count; ++i) {
        ImportedJoint& j = scene.joints[i];
        keyWorld(j.node, start, j.node->GetNodeTM(start));
        Matrix3 world;
        if (!restWhy.empty()) {
            world = j.restLocal * parentWorld(j.node, bindTime);
        } else if (j.hasInverseBind) {
            Matrix3 meshWorld;
            if (j.bindMesh >= 0)
                meshWorld = scene.meshes[size_t(j.bindMesh)].node->GetNodeTM(bindTime);
            world = Inverse(j.inverseBind) * meshWorld;
        } else {
            world = j.node->GetLocalTM(start) * parentWorld(j.node, bindTime);
        }
        keyWorld(j.node, bindTime, world);
    }
    // Tips at the ends of leaf joints, one link further along: towards twice the way to the
    // centre of the vertices the joint weights most, or one link length on without any. A
    // joint whose children all sit on its own place (no link to carry its part) gets one too.
    std::vector<std::vector<size_t>> childrenOf(count);
    for (size_t k = 0; k < count; ++k)
        if (const int p = scene.joints[k].parent; p >= 0 && size_t(p) < count)
            childrenOf[size_t(p)].push_back(k);
    for (size_t i = 0; i < count; ++i) {
        ImportedJoint& leaf = scene.joints[i];
        const Matrix3 leafWorld = leaf.node->GetNodeTM(bindTime);
        const Point3 b = leafWorld.GetTrans();
        bool hasLink = false;
        for (size_t k : childrenOf[i])
            hasLink = hasLink ||
                      (scene.joints[k].node->GetNodeTM(bindTime).GetTrans() - b).LengthSquared() >=
                          1e-12f;
        if (hasLink) continue;
        const bool hasChild = !childrenOf[i].empty();
        Point3 end = b;
        if (leaf.weightMesh >= 0) {
            Point3 centre = leaf.weightedCentre *
                            scene.meshes[size_t(leaf.weightMesh)].node->GetNodeTM(bindTime);
            if ((centre - b).LengthSquared() > 1e-12f) end = b + (centre - b) * 2.0f;
        }
        if (end == b && leaf.parent >= 0 && !hasChild) {
            Point3 a = scene.joints[size_t(leaf.parent)].node->GetNodeTM(bindTime).GetTrans();
            end = b + (b - a);
        }
        if ((end - b).LengthSquared() < 1e-12f) continue;
        INode* tip =
            makeNode(ip, new BoneObject(), leaf.name.substr(0, LONGEST_NAME - 8 - 4) + "_tip",
                     "Bone", scene.warnings);
        leaf.node->AttachChild(tip, 0);
        Matrix3 tipWorld = leafWorld;
        tipWorld.SetTrans(end);
        tip->SetNodeTM(bindTime, tipWorld); // no keys: it rides on the leaf at every time
        ImportedJoint tj;
        tj.node = tip;
        tj.name = tip->GetName();
        tj.parent = int(i);
        tj.tip = true;
        scene.joints.push_back(tj);
        scene.nodes.push_back(tip);
    }
    return restWhy.empty() ? "the skin's inverse bind matrices" : "the rest pose (" + restWhy + ")";
}

bool canBeBone(const ImportedScene& scene, int joint) {
    return joint >= 0 && size_t(joint) < scene.joints.size() &&
           scene.joints[size_t(joint)].parent >= 0;
}

std::vector<int> boneCandidates(const ImportedScene& scene, const ImportedMesh& mesh) {
    std::vector<int> out;
    auto weights = [&](int j) {
        return j >= 0 && std::find(mesh.joints.begin(), mesh.joints.end(), j) != mesh.joints.end();
    };
    for (int j = 0; j < int(scene.joints.size()); ++j)
        if (canBeBone(scene, j) && (weights(j) || weights(scene.joints[size_t(j)].parent)))
            out.push_back(j);
    return out;
}

} // namespace tendral
