(* gl_debug.ml -- the debug callback reporting into OCaml: debug output is
   switched on, an OCaml closure receives the messages, and a deliberate
   error (an enum glEnable does not know) produces one.  The widget shows
   green when the closure heard of the error, red when it did not. *)

open Kanv_gl

let heard = ref []

let on_message source kind id severity message =
  ignore (source, id, severity);
  if kind = Gl.debug_type_error then heard := message :: !heard;
  Printf.printf "GL debug: %s\n%!" message

let setup () =
  Gl.enable Gl.debug_output;
  Gl.enable Gl.debug_output_synchronous;
  Gl.debug_message_callback on_message;
  Gl.enable 0x7fff;
  ignore (Gl.get_error ())

let draw () width height =
  Gl.viewport 0 0 width height;
  if !heard <> [] then Gl.clear_color 0. 0.8 0. 1. else Gl.clear_color 0.8 0. 0. 1.;
  Gl.clear Gl.color_buffer_bit

let () = Gl_example.run ~title:"Kanv: the debug callback" ~setup ~draw ()
