Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 60075
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(3) As Integer
Dim gsa(3) As Sprite
Const Limit = 45
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  Surface1.Scroll 1, 0
  gb = Surface1.KeyTest(Key.Left)
End Sub
Sub Surface1_NextFrame()
  If Not Surface1.KeyTest(Key.Left) Then gi = gi + 1 Else gs = ""
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  gsp = Surface1.NewSprite(gp, Surface1.ScrollX, ((gi Mod gi) * (gi Mod -6)))
  Print Str(ga((gi Mod gi)))
  Dim g0 As Graphics = Make(3).Graphics
  g0.ForeColor = Twice((gi \ gi))
  g0.FillRect Surface1.ScrollX, 0, 2, 2
  g0.Pixel(1, 1) = g0.Pixel(96622, 0)
  gd = Rnd()
  gb = Not (4 \ (-34 + 19980)) < Floor(56.5)
  gsp.Group = Limit
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
