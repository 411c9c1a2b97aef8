#!/usr/bin/env python3
"""Writes a skinned binary glTF of many joints, for timing how binding grows with the joints.

    bench/many_joints.py flat|chain JOINTS OUT.glb [PARTS]

flat: a joint "Root" at the origin and JOINTS joints under it on a square grid one unit apart
(y = 0, x from 1), PARTS of them (every JOINTS / PARTS-th; default all) with a little upright
strip of 4 vertices above it that it alone weights. chain: JOINTS joints, each one unit above
its parent, and a square tube of 4 vertices a ring around PARTS of them, each ring weighted to
its joint alone. So the vertices grow with the joints (4 a joint), or stay 4 x PARTS. One
animation "Bend" turns the first joint about +Z by 0, 10 and 20 degrees at 0, 0.5 and 1 s.
The bind pose is the rest pose.
"""
import json
import math
import struct
import sys


def carriers(count, parts):
    return sorted({k * count // parts for k in range(parts)})


def flat_rig(count, parts):
    names = ["Root"] + ["J%d" % k for k in range(count)]
    parents = [-1] + [0] * count
    side = math.ceil(math.sqrt(count))
    places = [(0.0, 0.0, 0.0)]
    positions, joints, triangles = [], [], []
    for k in range(count):
        places.append((1.0 + k % side, 0.0, float(k // side)))
    for k in carriers(count, parts):
        x, _, z = places[k + 1]
        first = len(positions)
        for dx, y in ((-0.2, 0.2), (0.2, 0.2), (-0.2, 0.8), (0.2, 0.8)):
            positions.append((x + dx, y, z))
            joints.append(k + 1)
        triangles += [first, first + 1, first + 3, first, first + 3, first + 2]
    return names, parents, places, positions, joints, triangles


def chain_rig(count, parts):
    names = ["J%d" % k for k in range(count)]
    parents = [k - 1 for k in range(count)]
    places = [(0.0, float(k), 0.0) for k in range(count)]
    square = ((0.3, 0.0), (0.0, 0.3), (-0.3, 0.0), (0.0, -0.3))
    positions, joints, triangles = [], [], []
    for r, k in enumerate(carriers(count, parts)):
        for x, z in square:
            positions.append((x, k + 0.5, z))
            joints.append(k)
        if r:
            a, b = 4 * (r - 1), 4 * r
            for s in range(4):
                t = (s + 1) % 4
                triangles += [a + s, a + t, b + t, a + s, b + t, b + s]
    return names, parents, places, positions, joints, triangles


class Buffer:
    def __init__(self):
        self.data = bytearray()
        self.views, self.accessors = [], []

    def add(self, fmt, values, component, kind, count, **extra):
        while len(self.data) % 4:
            self.data.append(0)
        start = len(self.data)
        self.data += struct.pack("<%d%s" % (len(values), fmt), *values)
        self.views.append({"buffer": 0, "byteOffset": start, "byteLength": len(self.data) - start})
        accessor = {"bufferView": len(self.views) - 1, "componentType": component,
                    "count": count, "type": kind}
        accessor.update(extra)
        self.accessors.append(accessor)
        return len(self.accessors) - 1


def write(kind, count, out, parts):
    names, parents, places, positions, joints, triangles = (
        flat_rig if kind == "flat" else chain_rig)(count, parts)
    n = len(names)
    relative = [places[0]] + [
        tuple(places[k][i] - places[parents[k]][i] for i in range(3)) for k in range(1, n)]
    buf = Buffer()
    flat_positions = [c for p in positions for c in p]
    pos = buf.add("f", flat_positions, 5126, "VEC3", len(positions),
                  min=[min(p[i] for p in positions) for i in range(3)],
                  max=[max(p[i] for p in positions) for i in range(3)])
    jnt = buf.add("H", [c for j in joints for c in (j, 0, 0, 0)], 5123, "VEC4", len(joints))
    wgt = buf.add("f", [c for _ in joints for c in (1.0, 0.0, 0.0, 0.0)], 5126, "VEC4",
                  len(joints))
    idx = buf.add("I", triangles, 5125, "SCALAR", len(triangles))
    binds = []
    for x, y, z in places:
        binds += [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1]
    ibm = buf.add("f", binds, 5126, "MAT4", n)
    times = buf.add("f", [0.0, 0.5, 1.0], 5126, "SCALAR", 3, min=[0.0], max=[1.0])
    turns = []
    for degrees in (0.0, 10.0, 20.0):
        half = math.radians(degrees) / 2
        turns += [0.0, 0.0, math.sin(half), math.cos(half)]
    rot = buf.add("f", turns, 5126, "VEC4", 3)
    children = [[] for _ in range(n)]
    for k in range(1, n):
        children[parents[k]].append(k)
    nodes = [{"name": "Mesh", "mesh": 0, "skin": 0}]
    for k in range(n):
        node = {"name": names[k], "translation": list(relative[k])}
        if children[k]:
            node["children"] = [c + 1 for c in children[k]]
        nodes.append(node)
    animated = 1 if kind == "flat" else 0
    doc = {
        "asset": {"version": "2.0", "generator": "bench/many_joints.py"},
        "scene": 0,
        "scenes": [{"nodes": [0, 1]}],
        "nodes": nodes,
        "meshes": [{"name": "Mesh", "primitives": [{
            "attributes": {"POSITION": pos, "JOINTS_0": jnt, "WEIGHTS_0": wgt},
            "indices": idx}]}],
        "skins": [{"joints": [k + 1 for k in range(n)], "inverseBindMatrices": ibm,
                   "skeleton": 1}],
        "animations": [{"name": "Bend",
                        "samplers": [{"input": times, "output": rot,
                                      "interpolation": "LINEAR"}],
                        "channels": [{"sampler": 0, "target": {"node": animated + 1,
                                                               "path": "rotation"}}]}],
        "buffers": [{"byteLength": len(buf.data)}],
        "bufferViews": buf.views,
        "accessors": buf.accessors,
    }
    text = json.dumps(doc, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    data = bytes(buf.data) + b"\0" * (-len(buf.data) % 4)
    with open(out, "wb") as f:
        f.write(struct.pack("<III", 0x46546C67, 2, 12 + 8 + len(text) + 8 + len(data)))
        f.write(struct.pack("<II", len(text), 0x4E4F534A) + text)
        f.write(struct.pack("<II", len(data), 0x004E4942) + data)


if __name__ == "__main__":
    args = sys.argv[1:]
    if (len(args) not in (3, 4) or args[0] not in ("flat", "chain") or not args[1].isdigit()
            or int(args[1]) < 1 or (len(args) == 4 and not args[3].isdigit())):
        sys.exit(__doc__.strip())
    count = int(args[1])
    write(args[0], count, args[2], min(count, max(1, int(args[3]))) if len(args) == 4 else count)
