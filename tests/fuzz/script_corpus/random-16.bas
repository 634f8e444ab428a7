Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = -78
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(3) As Integer
Dim gsa(3) As Sprite
Const Limit = 28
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
  gsp.Group = ga((34936 Mod -2))
  gi = Twice(Abs(RGB((-5 + gi) And 255, 0, 0)))
  Print Str((gi \ RGB(-36 And 255, 0, 0)))
  gsp = Surface1.NewSprite(gp, Surface1.ScrollX, Surface1.ScrollX)
  gsp.Group = (Surface1.ScrollX * Abs(-6))
  ga(Surface1.ScrollX) = Surface1.ScrollX
End Sub
Sub Surface1_NextFrame()
  Touch gsa(0)
  gd = (Sin(gi) / Twice(((62918 + gi) * RGB(gi And 255, 0, 0))))
End Sub
Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  gb = Not Not Not Not gb
  gd = gd
  gi = (gi \ ga(((gi \ -49) * gi)))
  ga(Surface1.ScrollX) = (Twice((gi * &h8F)) + ((38279 Mod 17310) + Twice(gi)))
  gsp.Group = ga(Abs(gi))
  gp = Make(Floor(Sqr(Abs(Rnd()))))
End Sub
