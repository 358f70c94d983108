// The editor cursor's effect: its texture (stage 0) lit by a point light through its bump map
// (stage 1, normals in RGB). "LightParams" = (light x, light y, light z, range) in the current
// camera's units; the light's z is negative in front of the screen.
@common
uniform vec4 LightParams;
@technique T20
@sampler Tex1 linear wrap
@vertex
out vec2 vTex;
out vec2 vWorld;
out vec4 vDiffuse;
void main()
{
    gl_Position = engineTransform * vec4(inPosition, 1.0);
    vTex = inTex0;
    vWorld = inPosition.xy;
    vDiffuse = inDiffuse;
}
@fragment
uniform sampler2D Tex0;
uniform sampler2D Tex1;
in vec2 vTex;
in vec2 vWorld;
in vec4 vDiffuse;
void main()
{
    vec4 base = texture(Tex0, vTex) * vDiffuse;
    vec3 normal = normalize(texture(Tex1, vTex).rgb * 2.0 - 1.0);
    // Screen y grows downwards and the light's z towards the viewer is negative.
    vec3 toLight = vec3(LightParams.x - vWorld.x, vWorld.y - LightParams.y, -LightParams.z);
    float distance = length(toLight);
    float range = max(LightParams.w, 1.0);
    float falloff = clamp(1.0 - distance / range, 0.0, 1.0);
    float lambert = max(dot(normal, toLight / max(distance, 1e-4)), 0.0);
    outColour = vec4(base.rgb * (0.25 + 0.75 * lambert * falloff), base.a);
}
@end
