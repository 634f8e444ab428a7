Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 15705
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(0) As Integer
Dim gsa(3) As Sprite
Const Limit = 7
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
  gd = Sqr(Abs(gd))
End Sub
Sub Surface1_NextFrame()
  Dim g0 As Graphics = Make(3).Graphics
  g0.ForeColor = ((gi * 44207) + gi)
  g0.FillRect Limit, 0, 2, 2
  g0.Pixel(1, 1) = g0.Pixel(Abs(RGB(3 And 255, 0, 0)), 0)
  gs = "t7"
  gs = gs & "t3"
  Touch gsa(2)
  gp = Make(0)
End Sub
Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  ga(Abs((Floor(gd) * (gi + gi)))) = Len(Mid(Mid(gs, 1 + Abs(gi Mod 4)), 1 + Abs((gi * gi) Mod 4)))
  ga(5) = Twice(Abs(Surface1.ScrollX))
  gp = Make(Limit)
  gsa(Abs(Abs(gi))) = gsp
  Surface1.Scroll 1, 0
  Print gs & "t5"
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
