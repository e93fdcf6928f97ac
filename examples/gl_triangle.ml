(* gl_triangle.ml -- a triangle the modern way: a vertex array object, a
   vertex buffer and an element buffer, and GLSL 330 shaders.  Written as a
   program for tgls is written ("open Tgl4" becomes "open Kanv_gl"). *)

open Kanv_gl

let vertex_shader =
  {|#version 330 core
layout (location = 0) in vec2 position;
layout (location = 1) in vec3 colour;
out vec3 v_colour;
void main () { v_colour = colour; gl_Position = vec4 (position, 0.0, 1.0); }|}

let fragment_shader =
  {|#version 330 core
in vec3 v_colour;
out vec4 frag_colour;
void main () { frag_colour = vec4 (v_colour, 1.0); }|}

(* The usual helpers of tgls programs: a GL name or number through a
   one-element bigarray. *)
let int32s n = Bigarray.(Array1.create int32 c_layout n)
let get_int f = let a = int32s 1 in f a; Int32.to_int a.{0}
let set_int f i = let a = int32s 1 in a.{0} <- Int32.of_int i; f a

let compile kind source =
  let shader = Gl.create_shader kind in
  Gl.shader_source shader source;
  Gl.compile_shader shader;
  if get_int (Gl.get_shaderiv shader Gl.compile_status) <> Gl.true_ then begin
    let length = get_int (Gl.get_shaderiv shader Gl.info_log_length) in
    let log = Bigarray.(Array1.create char c_layout (max length 1)) in
    Gl.get_shader_info_log shader (max length 1) None log;
    failwith ("shader: " ^ Gl.string_of_bigarray log)
  end;
  shader

let program () =
  let p = Gl.create_program () in
  let vs = compile Gl.vertex_shader vertex_shader and fs = compile Gl.fragment_shader fragment_shader in
  Gl.attach_shader p vs;
  Gl.attach_shader p fs;
  Gl.link_program p;
  if get_int (Gl.get_programiv p Gl.link_status) <> Gl.true_ then failwith "the program does not link";
  Gl.delete_shader vs;
  Gl.delete_shader fs;
  p

(* x, y, then r, g, b of each corner; the indices name them. *)
let vertices =
  Bigarray.(Array1.of_array float32 c_layout
    [| -0.8; -0.8; 1.0; 0.2; 0.2;   0.8; -0.8; 1.0; 0.2; 0.2;   0.0; 0.8; 1.0; 0.2; 0.2 |])

let indices = Bigarray.(Array1.of_array int8_unsigned c_layout [| 0; 1; 2 |])

type scene = { program : int; vao : int }

let setup () =
  let vao = get_int (Gl.gen_vertex_arrays 1) in
  Gl.bind_vertex_array vao;
  let vbo = get_int (Gl.gen_buffers 1) and ebo = get_int (Gl.gen_buffers 1) in
  Gl.bind_buffer Gl.array_buffer vbo;
  Gl.buffer_data Gl.array_buffer (Gl.bigarray_byte_size vertices) (Some vertices) Gl.static_draw;
  Gl.bind_buffer Gl.element_array_buffer ebo;
  Gl.buffer_data Gl.element_array_buffer (Gl.bigarray_byte_size indices) (Some indices) Gl.static_draw;
  let stride = 5 * 4 in
  Gl.enable_vertex_attrib_array 0;
  Gl.vertex_attrib_pointer 0 2 Gl.float false stride (`Offset 0);
  Gl.enable_vertex_attrib_array 1;
  Gl.vertex_attrib_pointer 1 3 Gl.float false stride (`Offset 8);
  Gl.bind_vertex_array 0;
  ignore set_int;
  { program = program (); vao }

let draw scene width height =
  Gl.viewport 0 0 width height;
  Gl.clear_color 0.1 0.1 0.3 1.0;
  Gl.clear Gl.color_buffer_bit;
  Gl.use_program scene.program;
  Gl.bind_vertex_array scene.vao;
  Gl.draw_elements Gl.triangles 3 Gl.unsigned_byte (`Offset 0);
  Gl.bind_vertex_array 0

let () = Gl_example.run ~title:"Kanv: a triangle" ~setup ~draw ()
