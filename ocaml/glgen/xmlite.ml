(* xmlite.ml -- just enough XML for the Khronos registry: elements,
   attributes, text and the five predefined entities.  Comments,
   declarations and processing instructions are skipped. *)

type node = Element of element | Text of string
and element = { tag : string; attrs : (string * string) list; children : node list }

exception Error of string

let entity = function
  | "lt" -> "<"
  | "gt" -> ">"
  | "amp" -> "&"
  | "quot" -> "\""
  | "apos" -> "'"
  | e -> raise (Error ("unknown entity &" ^ e ^ ";"))

(* The text with its entities replaced. *)
let unescape s =
  if not (String.contains s '&') then s
  else begin
    let b = Buffer.create (String.length s) in
    let n = String.length s in
    let rec go i =
      if i < n then
        if s.[i] = '&' then begin
          let j = try String.index_from s i ';' with Not_found -> raise (Error "unterminated entity") in
          Buffer.add_string b (entity (String.sub s (i + 1) (j - i - 1)));
          go (j + 1)
        end
        else begin
          Buffer.add_char b s.[i];
          go (i + 1)
        end
    in
    go 0;
    Buffer.contents b
  end

let is_space c = c = ' ' || c = '\n' || c = '\t' || c = '\r'

(* Parses a whole document and returns its root element. *)
let parse (s : string) : element =
  let n = String.length s in
  (* A UTF-8 byte-order mark is no content. *)
  let pos = ref (if n >= 3 && String.sub s 0 3 = "\xef\xbb\xbf" then 3 else 0) in
  let fail what = raise (Error (Printf.sprintf "%s at byte %d" what !pos)) in
  let starts_with p = !pos + String.length p <= n && String.sub s !pos (String.length p) = p in
  let skip_past p =
    let rec find i =
      if i + String.length p > n then fail ("no closing " ^ p)
      else if String.sub s i (String.length p) = p then pos := i + String.length p
      else find (i + 1)
    in
    find !pos
  in
  let skip_spaces () = while !pos < n && is_space s.[!pos] do incr pos done in
  let name () =
    let start = !pos in
    while !pos < n && not (is_space s.[!pos] || s.[!pos] = '>' || s.[!pos] = '/' || s.[!pos] = '=') do incr pos done;
    if !pos = start then fail "a name expected";
    String.sub s start (!pos - start)
  in
  let rec attributes acc =
    skip_spaces ();
    if !pos >= n then fail "end of input in a tag"
    else if s.[!pos] = '>' || s.[!pos] = '/' then List.rev acc
    else begin
      let key = name () in
      skip_spaces ();
      if !pos >= n || s.[!pos] <> '=' then fail "'=' expected";
      incr pos;
      skip_spaces ();
      let quote = if !pos < n then s.[!pos] else ' ' in
      if quote <> '"' && quote <> '\'' then fail "a quoted value expected";
      let close = try String.index_from s (!pos + 1) quote with Not_found -> fail "unterminated value" in
      let v = unescape (String.sub s (!pos + 1) (close - !pos - 1)) in
      pos := close + 1;
      attributes ((key, v) :: acc)
    end
  in
  (* At '<' of a start tag. *)
  let rec element () =
    incr pos;
    let tag = name () in
    let attrs = attributes [] in
    if starts_with "/>" then begin
      pos := !pos + 2;
      { tag; attrs; children = [] }
    end
    else begin
      incr pos;
      let children = content tag [] in
      { tag; attrs; children }
    end
  and content tag acc =
    if !pos >= n then fail ("end of input inside <" ^ tag ^ ">")
    else if starts_with "</" then begin
      pos := !pos + 2;
      let closing = name () in
      if closing <> tag then fail (Printf.sprintf "</%s> closes <%s>" closing tag);
      skip_spaces ();
      incr pos;
      List.rev acc
    end
    else if starts_with "<!--" then (skip_past "-->"; content tag acc)
    else if starts_with "<?" then (skip_past "?>"; content tag acc)
    else if s.[!pos] = '<' then
      let e = element () in
      content tag (Element e :: acc)
    else begin
      let start = !pos in
      while !pos < n && s.[!pos] <> '<' do incr pos done;
      content tag (Text (unescape (String.sub s start (!pos - start))) :: acc)
    end
  in
  let rec prolog () =
    skip_spaces ();
    if starts_with "<?" then (skip_past "?>"; prolog ())
    else if starts_with "<!--" then (skip_past "-->"; prolog ())
    else if starts_with "<!" then (skip_past ">"; prolog ())
    else if starts_with "<" then element ()
    else fail "no root element"
  in
  prolog ()

let attr e key = List.assoc_opt key e.attrs
let children e = List.filter_map (function Element c -> Some c | Text _ -> None) e.children
let children_named e tag = List.filter (fun c -> c.tag = tag) (children e)
let child e tag = List.find_opt (fun c -> c.tag = tag) (children e)

(* The text of an element and of all its descendants, in order. *)
let rec text e = String.concat "" (List.map (function Text t -> t | Element c -> text c) e.children)
