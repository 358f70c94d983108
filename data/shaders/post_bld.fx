// The level picture put on the screen after the level has been drawn into a texture.
// Stage 0: the level picture. Stage 1: the red rim texture (red, opaque toward the edges).
// Diffuse colour: white, alpha = how fast the game runs (50/255 stopped to 250/255 at normal
// speed); the picture is blended over the previous frame by it, so slow motion leaves trails, and
// it drains the colour into a cool grey.
// Specular colour (bytes of 0xAARRGGBB): alpha = injury (0 unhurt to about 200/255 with no
// health); red = the injury again, green = injury + alert / 2, blue = injury + alert, where alert is
// 0, or 5 to 10 while the enemies are alert; a heartbeat adds 0x11112288 (carries included), which
// moves blue far from green.
@technique T30
@blend alpha
@cull none
@sampler Tex0 linear clamp
@sampler Tex1 linear clamp
@vertex
out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vTex;
void main()
{
    gl_Position = engineTransform * vec4(inPosition, 1.0);
    vDiffuse = inDiffuse;
    vSpecular = inSpecular;
    vTex = inTex0;
}
@fragment
uniform sampler2D Tex0;
uniform sampler2D Tex1;
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTex;
void main()
{
    vec3 scene = texture(Tex0, vTex).rgb;

    // Slow motion: the colour drains into a cool grey.
    float speed = clamp((vDiffuse.a * 255.0 - 50.0) / 200.0, 0.0, 1.0);
    float grey = dot(scene, vec3(0.299, 0.587, 0.114));
    vec3 colour = mix(scene, vec3(grey) * vec3(0.80, 0.92, 1.10), (1.0 - speed) * 0.85);

    float injury = vSpecular.a;
    float heartbeat = step(0.2, abs(vSpecular.b - vSpecular.g));
    float alert = (1.0 - heartbeat) * clamp((vSpecular.b - vSpecular.a) * 25.5, 0.0, 1.0);

    // Injury takes the green and blue out of the whole picture and closes the red rim in; a
    // heartbeat thickens the rim for a moment.
    colour *= vec3(1.0, 1.0 - 0.45 * injury, 1.0 - 0.45 * injury);
    vec4 rim = texture(Tex1, vTex);
    colour = mix(colour, rim.rgb, clamp(rim.a * (1.3 * injury + 0.35 * heartbeat), 0.0, 1.0));
    // Alert enemies warm the edges faintly.
    colour = mix(colour, vec3(0.95, 0.45, 0.10), rim.a * 0.30 * alert);

    outColour = vec4(colour, vDiffuse.a);
}
@end
