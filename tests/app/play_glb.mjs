// Plays a glTF or GLB file with three.js (GLTFLoader and AnimationMixer, as a game or viewer
// does) and prints the skinned vertices of its meshes in world space at the times asked, one
// JSON line: {"meshes": [[frame, ...], ...]} with each frame as x, y, z per vertex. The first
// animation plays, or the K-th (from 0) with --animation K. Textures are not decoded (no images
// under node): they do not move vertices.
// usage: node play_glb.mjs FILE NODE_MODULES_DIR [--animation K] SECONDS...
// Exit status: 0, or 2 when three.js cannot be loaded or the file cannot be read or parsed.
import fs from 'fs';
import path from 'path';
import {pathToFileURL} from 'url';

const [file, modules, ...rest] = process.argv.slice(2);
const which = rest[0] === '--animation' ? Number(rest[1]) : 0;
const seconds = rest[0] === '--animation' ? rest.slice(2) : rest;
let THREE, GLTFLoader;
try {
    THREE = await import(pathToFileURL(path.resolve(modules, 'three/build/three.module.js')));
    ({GLTFLoader} = await import(
        pathToFileURL(path.resolve(modules, 'three/examples/jsm/loaders/GLTFLoader.js'))));
} catch (e) {
    console.log('three not found: ' + e.message);
    process.exit(2);
}
let bytes;
try {
    bytes = fs.readFileSync(file);
} catch (e) {
    console.log('cannot read ' + file + ': ' + e.message);
    process.exit(2);
}
const loader = new GLTFLoader();
loader.register(() => ({name: 'no_images', loadTexture: () => Promise.resolve(new THREE.Texture())}));
const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
loader.parse(buffer, '', (gltf) => {
    const meshes = [];
    const seen = new Set();
    gltf.scene.traverse((o) => {
        // A mesh of several primitives is several three.js meshes on the same vertices.
        if (o.isSkinnedMesh && !seen.has(o.geometry.attributes.position)) {
            seen.add(o.geometry.attributes.position);
            meshes.push(o);
        }
    });
    const mixer = new THREE.AnimationMixer(gltf.scene);
    if (which >= gltf.animations.length) {
        console.log('the file has no animation ' + which);
        process.exit(2);
    }
    if (gltf.animations.length) {
        // Played once and held at its end, so that the last time shows the last frame (a
        // repeating clip is back at its start there).
        const action = mixer.clipAction(gltf.animations[which]);
        action.setLoop(THREE.LoopOnce, 1);
        action.clampWhenFinished = true;
        action.play();
    }
    const out = meshes.map(() => []);
    const v = new THREE.Vector3();
    for (const s of seconds) {
        mixer.setTime(Number(s));
        gltf.scene.updateMatrixWorld(true);
        meshes.forEach((m, k) => {
            const frame = [];
            for (let i = 0; i < m.geometry.attributes.position.count; ++i) {
                m.getVertexPosition(i, v);
                v.applyMatrix4(m.matrixWorld);
                frame.push(v.x, v.y, v.z);
            }
            out[k].push(frame);
        });
    }
    console.log(JSON.stringify({meshes: out}));
}, (error) => {
    console.log('cannot parse ' + file + ': ' + error);
    process.exit(2);
});
