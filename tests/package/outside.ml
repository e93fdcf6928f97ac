(* outside.ml -- a program built away from the source tree against the
   installed package, as a user builds one: it draws, reads back, loads a
   font, saves an EPS file and ends its widget, printing what it saw. *)

let () =
  let top = Tk.openTk () in
  Kanv.init ();
  let view =
    Kanv.create ~width:64 ~height:48 ~double:true top ~display:(fun k ->
        Kanv_gl.viewport 0 0 (Kanv.width k) (Kanv.height k);
        Kanv_gl.clear_color 0. 1. 0. 1.;
        Kanv_gl.clear [ `color ];
        let p = Kanv_gl.read_pixels ~x:10 ~y:10 ~width:1 ~height:1 `rgb in
        Printf.printf "display %dx%d: %d %d %d\n" (Kanv.width k) (Kanv.height k) (Char.code (Bytes.get p 0))
          (Char.code (Bytes.get p 1)) (Char.code (Bytes.get p 2));
        Kanv.swap_buffers k)
      ~destroy:(fun _ -> print_endline "destroyed")
  in
  Tk.pack [ Kanv.widget view ];
  Kanv.render view;
  let font = Kanv.load_bitmap_font view (`Font "Helvetica 12") in
  Printf.printf "font loaded: %b\n" (Kanv.font_list_base font > 0);
  let file = Filename.temp_file "outside" ".eps" in
  Kanv.dump_to_eps view file;
  let ic = open_in file in
  print_endline (input_line ic);
  close_in ic;
  Sys.remove file;
  Kanv.destroy view;
  Tk.destroy top
