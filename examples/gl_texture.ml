(* gl_texture.ml -- a texture made from an OCaml image: a 2 x 2 picture of
   four colours built in a bigarray, uploaded with tex_image2d and drawn
   over the whole widget with nearest filtering, so that each quarter of
   the widget shows one texel. *)

open Kanv_gl

(* The texels, the bottom row first, three bytes each. *)
let image =
  Bigarray.(Array1.of_array int8_unsigned c_layout
    [| 255; 0; 0;  0; 255; 0;     (* bottom: red, green *)
       0; 0; 255;  255; 255; 0 |]) (* top: blue, yellow *)

let setup () =
  let name = Bigarray.(Array1.create int32 c_layout 1) in
  Gl.gen_textures 1 name;
  let texture = Int32.to_int name.{0} in
  Gl.bind_texture Gl.texture_2d texture;
  Gl.pixel_storei Gl.unpack_alignment 1;
  Gl.tex_image2d Gl.texture_2d 0 Gl.rgb 2 2 0 Gl.rgb Gl.unsigned_byte (`Data image);
  Gl.tex_parameteri Gl.texture_2d Gl.texture_min_filter Gl.nearest;
  Gl.tex_parameteri Gl.texture_2d Gl.texture_mag_filter Gl.nearest;
  texture

let draw texture width height =
  Gl.viewport 0 0 width height;
  Gl.clear_color 0. 0. 0. 1.;
  Gl.clear Gl.color_buffer_bit;
  Gl.enable Gl.texture_2d;
  Gl.bind_texture Gl.texture_2d texture;
  Gl.tex_envi Gl.texture_env Gl.texture_env_mode Gl.replace;
  Gl.begin_ Gl.quads;
  List.iter
    (fun (s, t) ->
      Gl.tex_coord2f s t;
      Gl.vertex2f ((s *. 2.) -. 1.) ((t *. 2.) -. 1.))
    [ (0., 0.); (1., 0.); (1., 1.); (0., 1.) ];
  Gl.end_ ();
  Gl.disable Gl.texture_2d

let () = Gl_example.run ~title:"Kanv: a texture from an OCaml image" ~setup ~draw ()
