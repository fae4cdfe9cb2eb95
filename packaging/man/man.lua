-- Pandoc filter for the man pages made from the guides of docs/: a terminal shows no
-- pictures and has no room for columns, and the guides' links point at files beside
-- them. So a picture is named with its file, a link keeps only its text, and a table
-- becomes its column heads and a list of its rows (the first cell as the term, the
-- others below it, each with its head).

function Image(image)
  local said = pandoc.List({pandoc.Str("(Picture:"), pandoc.Space()})
  said:extend(image.caption)
  said:extend({pandoc.Str(","), pandoc.Space(), pandoc.Str("docs/" .. image.src .. ")")})
  return pandoc.Emph(said)
end

function Link(link)
  if link.target:match("^%a[%w+.-]*:") then
    return nil
  end
  return link.content
end

function Table(table)
  local simple = pandoc.utils.to_simple_table(table)
  local items = {}
  for _, row in ipairs(simple.rows) do
    local term = pandoc.utils.blocks_to_inlines(row[1])
    local body = pandoc.List()
    for i = 2, #row do
      if i > 2 then
        body:insert(pandoc.RawInline("man", "\n.br\n"))
      end
      if #row > 2 then
        body:insert(pandoc.Emph(pandoc.utils.blocks_to_inlines(simple.headers[i])))
        body:insert(pandoc.Str(":"))
        body:insert(pandoc.Space())
      end
      body:extend(pandoc.utils.blocks_to_inlines(row[i]))
    end
    items[#items + 1] = {term, {{pandoc.Para(body)}}}
  end
  -- The column heads, in italics, say what the terms and their lines are.
  local heads = pandoc.List()
  for i, head in ipairs(simple.headers) do
    if i > 1 then
      heads:insert(pandoc.Str(i == #simple.headers and " and" or ","))
      heads:insert(pandoc.Space())
    end
    heads:insert(pandoc.Emph(pandoc.utils.blocks_to_inlines(head)))
  end
  heads:insert(pandoc.Str(":"))
  return {pandoc.Para(heads), pandoc.DefinitionList(items)}
end
