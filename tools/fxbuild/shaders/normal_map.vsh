// Vertex half of the normal-mapping techniques: the clip position, and the
// vectors towards the light and the eye in tangent space for the pixel half.
// LIGHT 0: a directional light (light.dir is the direction the light travels);
// LIGHT 1 or 2: a light at light.pos.
//
// bind worldViewProjectionMatrix c0
// bind worldMatrix c4
// bind worldInverseTransposeMatrix c8
// bind cameraPos c12
// bind light c13
// light members from c13: ambient, diffuse, specular, spotInnerCone,
// spotOuterCone, radius, dir (c19), pos (c20)
vs_2_0
def c21, 0.0000000001, 0, 0, 0     // keeps a zero normal or tangent from becoming NaN
dcl_position v0
dcl_texcoord v1
dcl_normal v2
dcl_tangent v3

m4x4 oPos, v0, c0
m4x4 r0, v0, c4             // world position

// Tangent frame in world space; the tangent's w is the handedness.
m3x3 r1.xyz, v2, c8
dp3 r1.w, r1, r1
add r1.w, r1.w, c21.x
rsq r1.w, r1.w
mul r2.xyz, r1, r1.w        // normal
m3x3 r1.xyz, v3, c4
dp3 r1.w, r1, r1
add r1.w, r1.w, c21.x
rsq r1.w, r1.w
mul r3.xyz, r1, r1.w        // tangent
crs r4.xyz, r2, r3
mul r4.xyz, r4, v3.w        // binormal

#if LIGHT == 0
mov r5.xyz, -c19            // towards the light
#else
add r5.xyz, c20, -r0
#endif
add r6.xyz, c12, -r0        // towards the eye

dp3 oT1.x, r5, r3
dp3 oT1.y, r5, r4
dp3 oT1.z, r5, r2
dp3 oT2.x, r6, r3
dp3 oT2.y, r6, r4
dp3 oT2.z, r6, r2
mov oT3.xyz, r5             // towards the light in world space: distance and cone
mov oT0.xy, v1
