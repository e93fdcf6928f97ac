(* glgen_main.ml -- the generator's command:

     glgen REGISTRY.xml HEAD.ml HEAD.mli OUTDIR

   writes OUTDIR/kanv_gl.ml and OUTDIR/kanv_gl.mli (the hand-written head
   of Kanv_gl, then the generated module Gl) and OUTDIR/kanv_gl_api_stubs.c,
   and prints what it bound. *)

let read path =
  let ic = open_in_bin path in
  Fun.protect ~finally:(fun () -> close_in ic) (fun () -> really_input_string ic (in_channel_length ic))

(* Through a temporary file, so that a failed run leaves no half file. *)
let write path text =
  let oc = open_out_bin (path ^ ".tmp") in
  output_string oc text;
  close_out oc;
  Sys.rename (path ^ ".tmp") path

let () =
  match Sys.argv with
  | [| _; registry; ml_head; mli_head; out |] ->
      let sel = Glgen.select ~extensions:Glgen.default_extensions (Glgen.read_registry (read registry)) in
      let o = Glgen.generate sel in
      write (Filename.concat out "kanv_gl.ml") (read ml_head ^ "\n" ^ o.ml);
      write (Filename.concat out "kanv_gl.mli") (read mli_head ^ "\n" ^ o.mli);
      write (Filename.concat out "kanv_gl_api_stubs.c") o.c;
      let pointers = List.length (List.filter (fun b -> not (Glgen.is_fast b || Glgen.is_scalar_value b)) o.bindings) in
      Printf.printf "glgen: %d commands (%d with pointers or strings), %d enums, %d left out\n" (List.length o.bindings)
        pointers (List.length sel.enums) (List.length o.unbound)
  | _ ->
      prerr_endline "usage: glgen REGISTRY.xml HEAD.ml HEAD.mli OUTDIR";
      exit 2
