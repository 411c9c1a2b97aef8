# Blender's automatic (bone-heat) weights on a bare mesh, as the figure blind binding is held to.
#   blender -b -P bench/blind/blender_weights.py -- RIG.glb BARE.glb OUT FROM:TO[:STEP] [--own]
# Imports RIG (armature and animation) and BARE (the bind-pose mesh, no skin), parents each bare
# mesh to the armature with automatic weights, and writes OUT/frame_NNNN.obj for the frames
# asked: every bare mesh deformed (with its faces), in world space and glTF axes, its vertices in BARE's order
# (checked against BARE's own positions). Each primitive of a bare mesh (one piece of the rig's
# mesh: a body, an armour, a held item) is weighted as an object of its own, as it is one when
# imported alone. With --own the rig's own meshes and weights are written instead, to check that
# Blender plays the rig as the rig's own skinning does.
# Frames are at 30 a second from time 0, as `tendral` numbers them.
import json
import os
import struct
import sys

import numpy

numpy.bool = bool  # the glTF add-on of Blender 3.4 still uses it
import bmesh  # noqa: E402
import bpy  # noqa: E402
import mathutils  # noqa: E402


def glb_positions(path):
    """Each mesh node's POSITION data, one array a primitive, by node name."""
    with open(path, "rb") as f:
        data = f.read()
    length = struct.unpack_from("<I", data, 12)[0]
    doc = json.loads(data[20:20 + length])
    binary = data[20 + length + 8:]
    out = {}
    for node in doc["nodes"]:
        if "mesh" not in node:
            continue
        parts = []
        for prim in doc["meshes"][node["mesh"]]["primitives"]:
            acc = doc["accessors"][prim["attributes"]["POSITION"]]
            view = doc["bufferViews"][acc["bufferView"]]
            start = view.get("byteOffset", 0) + acc.get("byteOffset", 0)
            parts.append(numpy.frombuffer(binary, numpy.float32, acc["count"] * 3,
                                          start).reshape(-1, 3))
        out[node["name"]] = parts
    return out


def import_gltf(path):
    before = set(bpy.data.objects)
    bpy.ops.import_scene.gltf(filepath=path)
    return [o for o in bpy.data.objects if o not in before]


def blender_world(obj, depsgraph):
    """The evaluated mesh in world space, in Blender's axes."""
    ev = obj.evaluated_get(depsgraph)
    mesh = ev.to_mesh()
    co = numpy.empty(len(mesh.vertices) * 3, numpy.float64)
    mesh.vertices.foreach_get("co", co)
    ev.to_mesh_clear()
    m = numpy.array(obj.matrix_world)
    return co.reshape(-1, 3) @ m[:3, :3].T + m[:3, 3]


def world_vertices(obj, depsgraph):
    """The evaluated mesh in world space, in glTF axes (Blender's Z up is glTF's Y up)."""
    w = blender_world(obj, depsgraph)
    return numpy.stack([w[:, 0], w[:, 2], -w[:, 1]], axis=1)


def rest_vertices(objs, armature):
    """Each rig mesh's vertices with the armature at rest where its object now stands."""
    bpy.context.scene.frame_set(0)
    armature.data.pose_position = "REST"
    bpy.context.view_layer.update()
    depsgraph = bpy.context.evaluated_depsgraph_get()
    out = [blender_world(o, depsgraph) for o in objs]
    armature.data.pose_position = "POSE"
    return out


def place_like_rig(meshes, rig_rest):
    """Moves the bare meshes (all as one) onto the rig's own meshes at rest, where the armature
    object stands now: the importer may keep a skinned mesh's data in the armature's space, and
    the armature object may itself be animated, so the bare mesh's bind shape in world space is
    not where the armature expects it. The move is the rigid one that best fits a bare mesh to
    the rig mesh of as many vertices (the same vertices in the same order)."""
    depsgraph = bpy.context.evaluated_depsgraph_get()
    for o in meshes:
        src = blender_world(o, depsgraph)
        dst = next((r for r in rig_rest if r.shape == src.shape), None)
        if dst is not None:
            break
    else:
        sys.exit("blender_weights: no rig mesh has the bare mesh's vertex count")
    cs, cd = src.mean(0), dst.mean(0)
    u, _, vt = numpy.linalg.svd((src - cs).T @ (dst - cd))
    d = numpy.sign(numpy.linalg.det(vt.T @ u.T))
    r = vt.T @ numpy.diag([1.0, 1.0, d]) @ u.T
    m = numpy.eye(4)
    m[:3, :3], m[:3, 3] = r, cd - r @ cs
    residual = numpy.abs(src @ r.T + m[:3, 3] - dst).max()
    if residual > 1e-3 * max(1.0, numpy.abs(dst).max()):
        sys.exit("blender_weights: the bare mesh is not the rig's mesh at rest (%g)" % residual)
    for o in meshes:
        o.matrix_world = mathutils.Matrix(m.tolist()) @ o.matrix_world
    bpy.context.view_layer.update()


def auto_weights(obj, armature):
    bpy.ops.object.select_all(action="DESELECT")
    obj.select_set(True)
    armature.select_set(True)
    bpy.context.view_layer.objects.active = armature
    bpy.ops.object.parent_set(type="ARMATURE_AUTO")


def weight_pieces(obj, armature, pieces):
    """Automatic weights of each piece (first vertex, count) alone, gathered into obj."""
    for start, count in pieces:
        piece = obj.copy()
        piece.data = obj.data.copy()
        bpy.context.scene.collection.objects.link(piece)
        bm = bmesh.new()
        bm.from_mesh(piece.data)
        bmesh.ops.delete(bm, geom=[v for v in bm.verts if not start <= v.index < start + count],
                         context="VERTS")
        bm.to_mesh(piece.data)
        bm.free()
        auto_weights(piece, armature)
        for v in piece.data.vertices:
            for g in v.groups:
                name = piece.vertex_groups[g.group].name
                group = obj.vertex_groups.get(name) or obj.vertex_groups.new(name=name)
                group.add([start + v.index], g.weight, "REPLACE")
        mesh = piece.data
        bpy.data.objects.remove(piece, do_unlink=True)
        bpy.data.meshes.remove(mesh)
    world = obj.matrix_world.copy()
    obj.parent = armature
    obj.matrix_parent_inverse = armature.matrix_world.inverted()
    obj.matrix_world = world
    obj.modifiers.new("Armature", "ARMATURE").object = armature


def frames_of(text):
    parts = [int(p) for p in text.split(":")]
    step = parts[2] if len(parts) > 2 else 1
    return range(parts[0], parts[1] + 1, step)


def main():
    args = sys.argv[sys.argv.index("--") + 1:]
    own = "--own" in args
    args = [a for a in args if a != "--own"]
    rig, bare, out, frames = args[0], args[1], args[2], frames_of(args[3])
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = 30  # the importer keys time t at frame t * fps
    scene.render.fps_base = 1.0
    rig_objects = import_gltf(rig)
    armatures = [o for o in rig_objects if o.type == "ARMATURE"]
    if not armatures:
        sys.exit("blender_weights: no armature in " + rig)
    armature = max(armatures, key=lambda a: len(a.data.bones))
    rig_meshes = [o for o in rig_objects if o.type == "MESH"]
    if own:
        meshes = rig_meshes
    else:
        rig_rest = rest_vertices(rig_meshes, armature)
        for o in rig_meshes:
            bpy.data.objects.remove(o, do_unlink=True)
        meshes = [o for o in import_gltf(bare) if o.type == "MESH"]
        expected = glb_positions(bare)
        depsgraph = bpy.context.evaluated_depsgraph_get()
        pieces = {}
        for o in meshes:
            have = world_vertices(o, depsgraph)
            parts = expected[o.name] if o.name in expected else expected[o.name.split(".")[0]]
            want = numpy.concatenate(parts)
            starts = numpy.cumsum([0] + [len(p) for p in parts])
            pieces[o.name] = [(int(a), len(p)) for a, p in zip(starts, parts)]
            if have.shape != want.shape or numpy.abs(have - want).max() > 1e-4 * max(
                    1.0, numpy.abs(want).max()):
                sys.exit("blender_weights: Blender changed the vertices of " + o.name)
        place_like_rig(meshes, rig_rest)
        armature.data.pose_position = "REST"
        for o in meshes:
            o.vertex_groups.clear()
            if len(pieces[o.name]) > 1:
                weight_pieces(o, armature, pieces[o.name])
            else:
                auto_weights(o, armature)
            unweighted = sum(1 for v in o.data.vertices if not any(g.weight > 0 for g in v.groups))
            print("blender_weights: %s: %d vertices, %d left without weights" %
                  (o.name, len(o.data.vertices), unweighted))
        armature.data.pose_position = "POSE"
    os.makedirs(out, exist_ok=True)
    for f in frames:
        scene.frame_set(f)
        depsgraph = bpy.context.evaluated_depsgraph_get()
        lines, base = [], 1
        for o in meshes:
            lines.append("o " + o.name)
            lines.extend("v %.9g %.9g %.9g" % tuple(p) for p in world_vertices(o, depsgraph))
            lines.extend("f " + " ".join(str(base + i) for i in poly.vertices)
                         for poly in o.data.polygons)
            base += len(o.data.vertices)
        with open(os.path.join(out, "frame_%04d.obj" % f), "w") as fh:
            fh.write("\n".join(lines) + "\n")


main()
