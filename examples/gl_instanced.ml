(* gl_instanced.ml -- an instanced draw: one square in a vertex buffer,
   drawn four times by draw_arrays_instanced, each instance placed in a
   quarter of the widget and coloured by gl_InstanceID in a GLSL 330
   vertex shader. *)

open Kanv_gl

let vertex_shader =
  {|#version 330 core
layout (location = 0) in vec2 corner;
out vec3 v_colour;
void main () {
  vec2 place = vec2 (gl_InstanceID % 2 == 0 ? -0.5 : 0.5, gl_InstanceID < 2 ? -0.5 : 0.5);
  vec3 colours[4] = vec3[4] (vec3 (1, 0, 0), vec3 (0, 1, 0), vec3 (0, 0, 1), vec3 (1, 1, 1));
  v_colour = colours[gl_InstanceID];
  gl_Position = vec4 (place + corner * 0.25, 0.0, 1.0);
}|}

let fragment_shader =
  {|#version 330 core
in vec3 v_colour;
out vec4 colour;
void main () { colour = vec4 (v_colour, 1.0); }|}

let int32s n = Bigarray.(Array1.create int32 c_layout n)
let get_int f = let a = int32s 1 in f a; Int32.to_int a.{0}

let compile kind source =
  let s = Gl.create_shader kind in
  Gl.shader_source s source;
  Gl.compile_shader s;
  if get_int (Gl.get_shaderiv s Gl.compile_status) <> Gl.true_ then failwith "a shader does not compile";
  s

type scene = { program : int; vao : int }

let setup () =
  let program = Gl.create_program () in
  Gl.attach_shader program (compile Gl.vertex_shader vertex_shader);
  Gl.attach_shader program (compile Gl.fragment_shader fragment_shader);
  Gl.link_program program;
  if get_int (Gl.get_programiv program Gl.link_status) <> Gl.true_ then failwith "the program does not link";
  let vao = get_int (Gl.gen_vertex_arrays 1) and vbo = get_int (Gl.gen_buffers 1) in
  Gl.bind_vertex_array vao;
  Gl.bind_buffer Gl.array_buffer vbo;
  let square = Bigarray.(Array1.of_array float32 c_layout [| -1.; -1.; 1.; -1.; -1.; 1.; 1.; 1. |]) in
  Gl.buffer_data Gl.array_buffer (Gl.bigarray_byte_size square) (Some square) Gl.static_draw;
  Gl.enable_vertex_attrib_array 0;
  Gl.vertex_attrib_pointer 0 2 Gl.float false 0 (`Offset 0);
  Gl.bind_vertex_array 0;
  { program; vao }

let draw scene width height =
  Gl.viewport 0 0 width height;
  Gl.clear_color 0. 0. 0. 1.;
  Gl.clear Gl.color_buffer_bit;
  Gl.use_program scene.program;
  Gl.bind_vertex_array scene.vao;
  Gl.draw_arrays_instanced Gl.triangle_strip 0 4 4;
  Gl.bind_vertex_array 0;
  Gl.use_program 0

let () = Gl_example.run ~title:"Kanv: an instanced draw" ~setup ~draw ()
