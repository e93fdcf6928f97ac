(* gl_framebuffer.ml -- a framebuffer object rendered into and read back:
   a 64 x 64 texture is attached to a framebuffer, cleared to orange with a
   green square drawn in it, read back into a bigarray (whose centre texel
   the program prints), and then drawn over the widget. *)

open Kanv_gl

let size = 64
let int32s n = Bigarray.(Array1.create int32 c_layout n)
let gen f = let a = int32s 1 in f 1 a; Int32.to_int a.{0}

type scene = { texture : int; centre : int * int * int }

let setup () =
  let texture = gen Gl.gen_textures in
  Gl.bind_texture Gl.texture_2d texture;
  Gl.tex_image2d Gl.texture_2d 0 Gl.rgba8 size size 0 Gl.rgba Gl.unsigned_byte (`Data (Bigarray.(Array1.create int8_unsigned c_layout (size * size * 4))));
  Gl.tex_parameteri Gl.texture_2d Gl.texture_min_filter Gl.nearest;
  Gl.tex_parameteri Gl.texture_2d Gl.texture_mag_filter Gl.nearest;
  let fbo = gen Gl.gen_framebuffers in
  Gl.bind_framebuffer Gl.framebuffer fbo;
  Gl.framebuffer_texture2d Gl.framebuffer Gl.color_attachment0 Gl.texture_2d texture 0;
  if Gl.check_framebuffer_status Gl.framebuffer <> Gl.framebuffer_complete then failwith "incomplete framebuffer";
  Gl.viewport 0 0 size size;
  Gl.clear_color 1.0 0.5 0.0 1.0;
  Gl.clear Gl.color_buffer_bit;
  Gl.color3f 0. 1. 0.;
  Gl.rectf (-0.5) (-0.5) 0.5 0.5;
  (* Back into OCaml: the framebuffer's pixels. *)
  let pixels = Bigarray.(Array1.create int8_unsigned c_layout (size * size * 4)) in
  Gl.pixel_storei Gl.pack_alignment 1;
  Gl.read_pixels 0 0 size size Gl.rgba Gl.unsigned_byte (`Data pixels);
  let at = ((size / 2 * size) + (size / 2)) * 4 in
  let centre = (pixels.{at}, pixels.{at + 1}, pixels.{at + 2}) in
  let r, g, b = centre in
  Printf.printf "framebuffer centre: %d %d %d\n%!" r g b;
  Gl.bind_framebuffer Gl.framebuffer 0;
  Gl.delete_framebuffers 1 (Bigarray.(Array1.of_array int32 c_layout [| Int32.of_int fbo |]));
  { texture; centre }

let draw scene width height =
  Gl.viewport 0 0 width height;
  Gl.clear_color 0. 0. 0. 1.;
  Gl.clear Gl.color_buffer_bit;
  Gl.color3f 1. 1. 1.;
  Gl.enable Gl.texture_2d;
  Gl.bind_texture Gl.texture_2d scene.texture;
  Gl.tex_envi Gl.texture_env Gl.texture_env_mode Gl.replace;
  Gl.begin_ Gl.quads;
  List.iter (fun (s, t) -> Gl.tex_coord2f s t; Gl.vertex2f ((s *. 2.) -. 1.) ((t *. 2.) -. 1.)) [ (0., 0.); (1., 0.); (1., 1.); (0., 1.) ];
  Gl.end_ ();
  Gl.disable Gl.texture_2d

let () = Gl_example.run ~title:"Kanv: a framebuffer object" ~setup ~draw ()
